/*
 * Installs the application's wxFileConfig after checking its file on disk, and reads stored
 * settings back through one range-checked template. OpenViewerSettings has to run first, because a
 * null config argument makes the readers use the installed configuration. A file that is not a
 * regular file, or larger than kMaxSettingsFileBytes, is replaced by an empty configuration read
 * from a stream. Each reader goes through ReadInRange, which reports bad text through Complain and
 * returns the fallback.
 */
#include "viewer/ViewerSettings.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/sstream.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace vl {
namespace {

void Complain(const wxString& key, const wxString& text, const char* why) {
    // The %.40s precision prints at most 40 bytes of the stored text, so a huge value cannot flood
    // stderr.
    std::fprintf(stderr, "VLApp: stored setting %s (\"%.40s\") %s; using its default\n", key.utf8_str().data(),
                 text.utf8_str().data(), why);
}

}  // namespace

void OpenViewerSettings() {
    const wxString appName = wxTheApp ? wxTheApp->GetAppName() : wxString("VellicorApp");
    const wxString vendor = wxTheApp ? wxTheApp->GetVendorName() : wxString();
    const wxString file = wxFileConfig::GetLocalFileName(appName, wxCONFIG_USE_LOCAL_FILE);
    const std::filesystem::path path(file.utf8_string());

    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // Any error from status counts as no file, so the usual wxFileConfig below is opened.
    const bool exists = !error && std::filesystem::exists(status);
    const char* unusable = nullptr;
    if (exists && !std::filesystem::is_regular_file(status)) {
        unusable = "is not a regular file";
    } else if (exists) {
        const auto size = std::filesystem::file_size(path, error);
        // A size that cannot be read is treated like one that is too large.
        if (error || size > kMaxSettingsFileBytes) unusable = "is too large";
    }
    if (unusable) {
        std::fprintf(stderr, "VLApp: the settings file %s %s; running on defaults without storing\n",
                     path.c_str(), unusable);
        // A configuration read from a stream has no file to write back to.
        wxStringInputStream empty(wxEmptyString);
        // Set returns the configuration it replaces, which is deleted here.
        delete wxConfigBase::Set(new wxFileConfig(empty));
        return;
    }
    // Lines the parser cannot use are reported on stderr and skipped.
    wxLogStderr toStderr;
    // The logger is a local, so the previous target must be put back before this function returns.
    wxLog* previous = wxLog::SetActiveTarget(&toStderr);
    delete wxConfigBase::Set(new wxFileConfig(appName, vendor, file, wxEmptyString, wxCONFIG_USE_LOCAL_FILE));
    wxLog::SetActiveTarget(previous);
}

namespace {

// The stored text at key as parse reads it, within [minimum, maximum], or fallback.
template <typename T, typename Parse>
T ReadInRange(const wxString& key, T fallback, T minimum, T maximum, wxConfigBase* config, Parse parse,
              const char* unreadable) {
    if (config == nullptr) config = wxConfigBase::Get();
    wxString text;
    // A missing key returns the fallback without any line on stderr.
    if (config == nullptr || !config->Read(key, &text)) return fallback;
    T value{};
    if (!parse(text, value)) {
        Complain(key, text, unreadable);
        return fallback;
    }
    if (value < minimum || value > maximum) {
        Complain(key, text, "is out of range");
        return fallback;
    }
    return value;
}

}  // namespace

long ReadStoredLong(const wxString& key, long fallback, long minimum, long maximum, wxConfigBase* config) {
    return ReadInRange(
        key, fallback, minimum, maximum, config, [](const wxString& text, long& value) { return text.ToLong(&value); },
        "is not a whole number");
}

bool ReadStoredBool(const wxString& key, bool fallback, wxConfigBase* config) {
    // For example, a stored "2" is outside [0, 1], so it is reported and the fallback is returned.
    return ReadStoredLong(key, fallback ? 1 : 0, 0, 1, config) != 0;
}

double ReadStoredDouble(const wxString& key, double fallback, double minimum, double maximum, wxConfigBase* config) {
    return ReadInRange(
        key, fallback, minimum, maximum, config,
        [](const wxString& text, double& value) { return text.ToCDouble(&value) && std::isfinite(value); },
        "is not a finite number");
}

}  // namespace vl
