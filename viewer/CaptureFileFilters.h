#pragma once
// The file-dialog filters of the capture's image formats; a format's number is its
// index here and what the configuration stores.

#include <wx/string.h>

#include <array>

namespace vl {

constexpr int kCaptureFormatCount = 3;  // JPEG, PNG, BMP

// Translated on first use.
const std::array<wxString, kCaptureFormatCount>& CaptureFileFilters();
// What a format list shows of a filter: its text up to the first "|".
wxString CaptureFormatName(const wxString& filter);

}  // namespace vl
