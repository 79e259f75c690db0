#pragma once
// The extension's application object of the GUI library, started without an
// event loop when Ruby loads the extension. The extension uses the library for
// strings, file names and translation lookup only; it creates no windows.

#include <wx/app.h>
#include <wx/intl.h>

#include <memory>

namespace vl {

class VellicorApp : public wxAppConsole {
public:
    bool OnInit() override;

private:
    std::unique_ptr<wxLocale> locale_;
};

// Starts the library and the application object; false when either fails.
bool StartVellicorApp();
// Cleans the library up when Ruby ends.
void StopVellicorApp();

}  // namespace vl
