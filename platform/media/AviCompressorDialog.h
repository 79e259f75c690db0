#pragma once
// The modal chooser of an AVI movie's compressor: the compressors AVI takes on this
// machine ("DIB " uncompressed first and preselected), key-frame interval, data
// rate and quality. GUI thread only.

#include "platform/media/AviCompressorChoice.h"

#include <wx/dialog.h>

class wxCheckBox;
class wxChoice;
class wxSlider;
class wxSpinCtrl;

namespace vl {

class AviCompressorDialog : public wxDialog {
public:
    AviCompressorDialog(wxWindow* parent, const AviCompressorChoice& initial);

    // What the controls hold now.
    AviCompressorChoice Choice() const;

    wxChoice* compressorChoice = nullptr;
    wxCheckBox* keyFrameBox = nullptr;
    wxSpinCtrl* keyFrameField = nullptr;
    wxCheckBox* dataRateBox = nullptr;
    wxSpinCtrl* dataRateField = nullptr;
    wxSlider* qualitySlider = nullptr;

    // Uncompressed frames take no settings.
    void UpdateFields();
};

// An AviCompressorChooser: shows the dialog modally over ownerWindow (a wxWindow*).
bool ChooseAviCompressor(void* ownerWindow, AviCompressorChoice& choice);

}  // namespace vl
