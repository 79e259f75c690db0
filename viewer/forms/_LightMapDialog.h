#pragma once
// Window base of the light-map dialog: the mesh size in inches, and a memory line
// with its Update button that stay hidden. Each handler's default lets the event
// continue; the dialog overrides them.

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace vl {

// Control ids of the light-map dialog.
enum LightMapDialogId {
    kLightMapMeshSize = 1000,
};

}  // namespace vl

class _LightMapDialog : public wxDialog {
public:
    _LightMapDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                    const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                    long style = wxDEFAULT_DIALOG_STYLE, const wxString& name = wxT("dialog"));
    ~_LightMapDialog() override;

protected:
    wxStaticText* m_meshSizeLabel = nullptr;
    wxTextCtrl* m_meshSize = nullptr;
    wxStaticText* m_unitLabel = nullptr;
    wxStaticText* m_memoryLabel = nullptr;
    wxStaticText* m_memory = nullptr;
    wxButton* m_update = nullptr;
    wxStdDialogButtonSizer* m_buttons = nullptr;
    wxButton* m_buttonsOK = nullptr;
    wxButton* m_buttonsCancel = nullptr;

    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnInitDialog(wxInitDialogEvent& event) { event.Skip(); }
    virtual void OnUpdate(wxCommandEvent& event) { event.Skip(); }
    virtual void OnOK(wxCommandEvent& event) { event.Skip(); }
};
