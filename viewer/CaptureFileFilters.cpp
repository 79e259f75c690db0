/*
 * Builds the capture filters once and cuts each one down to the name a format list shows.
 */
#include "viewer/CaptureFileFilters.h"

#include <wx/intl.h>

namespace vl {

const std::array<wxString, kCaptureFormatCount>& CaptureFileFilters() {
    static const std::array<wxString, kCaptureFormatCount> filters = {
        _("JPEG (*.jpg)|*.jpg"), _("PNG (*.png)|*.png"), _("BMP (*.bmp)|*.bmp")};
    return filters;
}

wxString CaptureFormatName(const wxString& filter) {
    // For "PNG (*.png)|*.png" this gives "PNG (*.png)".
    return filter.BeforeFirst('|');
}

}  // namespace vl
