#pragma once
// Window base of the presets panel: a floating tool frame holding the preset list
// (report mode, no header, editable labels, multiple selection) and a toolbar of
// tools 1001-1010. Every event goes to a virtual handler whose default lets the
// event continue.

#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>

enum PresetsPanelId : int {
    kPresetList = 1000,
    kToolAddView = 1001,
    kToolKeyAnimation = 1002,
    kToolTourAnimation = 1003,
    kToolRecordPath = 1004,
    kToolGenerateMovie = 1005,
    kToolMoveUp = 1006,
    kToolMoveDown = 1007,
    kToolDelete = 1008,
    kToolImportScenes = 1009,
    kToolImportPath = 1010,
};

class _PresetsPanel : public wxFrame {
public:
    _PresetsPanel(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(303, 289),
                  long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxFRAME_FLOAT_ON_PARENT |
                               wxFRAME_TOOL_WINDOW | wxTAB_TRAVERSAL);
    ~_PresetsPanel() override;

protected:
    wxPanel* m_panel = nullptr;
    wxListCtrl* m_listCtrl = nullptr;
    wxToolBar* m_toolBar = nullptr;

    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnEndLabelEdit(wxListEvent& event) { event.Skip(); }
    virtual void OnActivatePreset(wxListEvent& event) { event.Skip(); }
    virtual void OnKeyDown(wxListEvent& event) { event.Skip(); }
    virtual void OnTool(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateTool(wxUpdateUIEvent& event) { event.Skip(); }
};
