/*
 * Fills the log window with a panel holding one read-only multi-line text field; proportion 1 with
 * wxEXPAND at both sizer levels makes the text follow every resize of the frame.
 */
#include "viewer/forms/_LogPanel.h"

_LogPanel::_LogPanel(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
                     long style)
    : wxFrame(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    m_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    m_text = new wxTextCtrl(m_panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                            wxTE_MULTILINE | wxTE_READONLY);
    panelSizer->Add(m_text, 1, wxEXPAND, 0);
    m_panel->SetSizer(panelSizer);
    m_panel->Layout();
    // Fit sets the panel to the minimum size its sizer asks for.
    panelSizer->Fit(m_panel);
    frameSizer->Add(m_panel, 1, wxEXPAND, 5);
    SetSizer(frameSizer);
    Layout();
    Centre(wxBOTH);
}
