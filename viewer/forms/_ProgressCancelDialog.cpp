/*
 * Builds a caption-only progress frame whose panel stacks a 0-to-100 gauge, a centred label that
 * takes the spare height, and a Cancel button. Only the button's click is bound, to a virtual
 * handler, and the destructor unbinds it.
 */
#include "viewer/forms/_ProgressCancelDialog.h"

#include <wx/intl.h>

_ProgressCancelDialog::_ProgressCancelDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                             const wxPoint& pos, const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    m_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* panelSizer = new wxBoxSizer(wxVERTICAL);

    m_gauge = new wxGauge(m_panel, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL);
    panelSizer->Add(m_gauge, 0, wxEXPAND | wxTOP | wxLEFT | wxRIGHT, 15);

    // wxST_NO_AUTORESIZE keeps the label from resizing itself when its text changes, so later
    // updates don't shift the layout. The two-line initial text sets its starting height.
    m_label = new wxStaticText(m_panel, wxID_ANY, wxT("Progress\nText"), wxDefaultPosition, wxDefaultSize,
                               wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    panelSizer->Add(m_label, 1, wxEXPAND | wxTOP, 10);

    m_cancelButton = new ClickOnlyButton(m_panel, wxID_ANY, _("Cancel"));
    panelSizer->Add(m_cancelButton, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM | wxLEFT | wxRIGHT, 5);

    m_panel->SetSizer(panelSizer);
    m_panel->Layout();
    panelSizer->Fit(m_panel);
    frameSizer->Add(m_panel, 1, wxEXPAND, 5);
    SetSizer(frameSizer);
    Layout();
    Centre(wxBOTH);

    m_cancelButton->Bind(wxEVT_BUTTON, &_ProgressCancelDialog::OnCancel, this);
}

_ProgressCancelDialog::~_ProgressCancelDialog() {
    m_cancelButton->Unbind(wxEVT_BUTTON, &_ProgressCancelDialog::OnCancel, this);
}
