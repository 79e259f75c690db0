#pragma once
// The modal "Image Settings" dialog that opens a capture: the file format, and the
// view's size or a custom width and height, remembered in the configuration under
// /CaptureImageDialog/. OK checks the size before anything is stored; a failed
// check says why and keeps the dialog open. GUI thread only.

#include "viewer/CaptureSize.h"
#include "viewer/forms/_CaptureImageDialog.h"

#include <cstddef>

namespace vl {

class CaptureImageDialog : public _CaptureImageDialog {
public:
    // viewSize: the size of the image the renderer shows now; imageMemoryLimit: the
    // renderer's cap on one float image.
    CaptureImageDialog(wxWindow* parent, const wxSize& viewSize, std::size_t imageMemoryLimit);

    // The chosen format's filter and the size to render. False when a custom width
    // or height is not a whole number.
    bool GetSettings(wxString& filter, long& width, long& height) const;

protected:
    void OnClose(wxCloseEvent& event) override;
    void OnInitDialog(wxInitDialogEvent& event) override;
    void OnOK(wxCommandEvent& event) override;

private:
    wxSize viewSize_;
    std::size_t imageMemoryLimit_;
};

// What to tell the user about a size the renderer cannot make (translated).
wxString CaptureSizeMessage(CaptureSizeProblem problem, long width, long height);

}  // namespace vl
