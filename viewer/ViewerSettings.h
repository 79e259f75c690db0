#pragma once
// The viewer's stored settings (wxFileConfig) are outside input: another program or
// a damaged disk may have written anything into the file. Opening it never shows a
// message box, never reads a file that is too large or not a regular file, and the
// range-checked readers keep a value's default, with a line on stderr, when the
// stored text is not a number of the field's range.

#include <wx/string.h>

#include <cstdint>

class wxConfigBase;

namespace vl {

// Files larger than this are not read: no setting of ours comes near it.
constexpr std::uintmax_t kMaxSettingsFileBytes = 1 << 20;

// Installs the application's configuration from its usual file. A file that cannot
// be used (too large, not a regular file) is left alone: the viewer then runs on
// its defaults and stores nothing for this session. Call once, before any read.
void OpenViewerSettings();

// The readers below read from config, or from the application's configuration
// when it is null; a relative key follows config's current path.

// The stored whole number at key, or fallback when it is missing, not a number,
// or outside [minimum, maximum].
long ReadStoredLong(const wxString& key, long fallback, long minimum, long maximum, wxConfigBase* config = nullptr);
// The stored flag at key ("0" or "1"), or fallback.
bool ReadStoredBool(const wxString& key, bool fallback, wxConfigBase* config = nullptr);
// The stored decimal number at key (written with a point, whatever the locale), or
// fallback when it is missing, not a finite number, or outside [minimum, maximum].
double ReadStoredDouble(const wxString& key, double fallback, double minimum, double maximum,
                        wxConfigBase* config = nullptr);

}  // namespace vl
