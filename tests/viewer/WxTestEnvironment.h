#pragma once
// A wx GUI application for window tests: initialised once per test program,
// each test with a fresh in-memory configuration.

#include <wx/config.h>
#include <wx/memconf.h>

#include <memory>

namespace vl::test {

// Replaces the application's configuration for the scope of one test.
class ScopedMemoryConfig {
public:
    ScopedMemoryConfig() : config_(new wxMemoryConfig) { previous_ = wxConfigBase::Set(config_); }
    ~ScopedMemoryConfig() {
        wxConfigBase::Set(previous_);
        delete config_;
    }
    wxConfigBase* operator->() const { return config_; }

private:
    wxConfigBase* config_;
    wxConfigBase* previous_ = nullptr;
};

// The source tree's folder that holds images/ (relative pictures resolve from there).
const char* SourceDir();

}  // namespace vl::test
