#pragma once
// Window base of the log window: a floating tool frame holding one multi-line,
// read-only text field.

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

class _LogPanel : public wxFrame {
public:
    _LogPanel(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(500, 300),
              long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxFRAME_TOOL_WINDOW |
                           wxFRAME_FLOAT_ON_PARENT | wxTAB_TRAVERSAL);

protected:
    wxPanel* m_panel = nullptr;
    wxTextCtrl* m_text = nullptr;
};
