#pragma once
// The light-map dialog as a test answers it.

#include "DialogTesting.h"
#include "viewer/LightMapDialog.h"

#include <wx/textctrl.h>

namespace vl::test {

// The mesh size typed, then OK.
inline ExpectModalDoing<LightMapDialog> AnswerLightMapMeshSize(const char* size) {
    return ExpectModalDoing<LightMapDialog>(
        [=](LightMapDialog* dialog) {
            dialog->InitDialog();
            dynamic_cast<wxTextCtrl*>(dialog->FindWindow(kLightMapMeshSize))->ChangeValue(size);
            wxWindow* ok = dialog->FindWindow(wxID_OK);
            wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
            click.SetEventObject(ok);
            ok->GetEventHandler()->ProcessEvent(click);
        },
        wxID_OK);
}

}  // namespace vl::test
