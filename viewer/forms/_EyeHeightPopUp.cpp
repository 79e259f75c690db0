/*
 * Builds a small frame with a panel holding a text field and a vertical spin button side by side.
 * Close, focus loss and Enter on the field, and both spin directions are bound to virtual
 * handlers, which the destructor unbinds in reverse.
 */
#include "viewer/forms/_EyeHeightPopUp.h"

_EyeHeightPopUp::_EyeHeightPopUp(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                 const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    auto* frameSizer = new wxBoxSizer(wxHORIZONTAL);
    m_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* panelSizer = new wxBoxSizer(wxHORIZONTAL);
    // wxTE_PROCESS_ENTER makes Enter raise wxEVT_TEXT_ENTER for OnTextEnter instead of going to
    // default processing.
    m_text = new wxTextCtrl(m_panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    panelSizer->Add(m_text, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 5);
    m_spin = new wxSpinButton(m_panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
    panelSizer->Add(m_spin, 0, wxALIGN_CENTER_VERTICAL, 5);
    m_panel->SetSizer(panelSizer);
    m_panel->Layout();
    panelSizer->Fit(m_panel);
    frameSizer->Add(m_panel, 1, wxEXPAND, 5);
    SetSizer(frameSizer);
    // Only the panel is fitted, not the frame, so the frame keeps the size it was made with (136 x
    // 47 by default).
    Layout();

    Bind(wxEVT_CLOSE_WINDOW, &_EyeHeightPopUp::OnClose, this);
    // Focus loss is bound on the field itself, since focus events do not travel up to the frame.
    m_text->Bind(wxEVT_KILL_FOCUS, &_EyeHeightPopUp::OnKillFocus, this);
    m_text->Bind(wxEVT_TEXT_ENTER, &_EyeHeightPopUp::OnTextEnter, this);
    m_spin->Bind(wxEVT_SPIN_DOWN, &_EyeHeightPopUp::OnSpinDown, this);
    m_spin->Bind(wxEVT_SPIN_UP, &_EyeHeightPopUp::OnSpinUp, this);
}

_EyeHeightPopUp::~_EyeHeightPopUp() {
    m_spin->Unbind(wxEVT_SPIN_UP, &_EyeHeightPopUp::OnSpinUp, this);
    m_spin->Unbind(wxEVT_SPIN_DOWN, &_EyeHeightPopUp::OnSpinDown, this);
    m_text->Unbind(wxEVT_TEXT_ENTER, &_EyeHeightPopUp::OnTextEnter, this);
    m_text->Unbind(wxEVT_KILL_FOCUS, &_EyeHeightPopUp::OnKillFocus, this);
    Unbind(wxEVT_CLOSE_WINDOW, &_EyeHeightPopUp::OnClose, this);
}
