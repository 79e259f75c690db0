/*
 * Builds two Create New Preset dialogs that share a name label and text field at the top and an
 * OK/Cancel row at the bottom. Between them, the first dialog puts a record-sun check box and the
 * second a camera speed row of label, right-aligned field and unit label. Two helpers in an
 * anonymous namespace create the shared rows and hand the new controls back through reference
 * parameters. Each constructor then fits the dialog to its content and routes the init event to
 * its virtual handler.
 */
#include "viewer/forms/_PresetCreationDialog.h"

#include "viewer/forms/FieldWidth.h"

#include <wx/intl.h>

namespace {

// The name rows both dialogs open with.
wxBoxSizer* AddNameRows(wxWindow* dialog, wxSizer* outer, wxStaticText*& label, wxTextCtrl*& text) {
    auto* inner = new wxBoxSizer(wxVERTICAL);
    label = new wxStaticText(dialog, wxID_ANY, _("Preset name:"), wxDefaultPosition, wxDefaultSize, 0, "staticText");
    label->Wrap(-1);
    inner->Add(label, 0, wxEXPAND | wxLEFT | wxTOP, 7);
    text = new wxTextCtrl(dialog, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(230, -1), 0,
                          wxDefaultValidator, "text");
    inner->Add(text, 0, wxEXPAND | wxALL, 5);
    outer->Add(inner, 1, wxEXPAND | wxALL, 5);
    // Returns the inner column so the caller can append its own rows and then the buttons below
    // the name field, all inside the 5-pixel outer border.
    return inner;
}

void AddButtons(wxWindow* dialog, wxSizer* inner, wxButton*& ok, wxButton*& cancel) {
    auto* buttons = new wxStdDialogButtonSizer();
    ok = new wxButton(dialog, wxID_OK);
    buttons->AddButton(ok);
    cancel = new wxButton(dialog, wxID_CANCEL);
    buttons->AddButton(cancel);
    buttons->Realize();
    // Only side borders of 10 are set, so the buttons sit directly under the last row above them.
    inner->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT, 10);
}

}  // namespace

_PresetCreationDialog::_PresetCreationDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                             const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style, "dialog") {
    auto* outer = new wxBoxSizer(wxVERTICAL);
    wxBoxSizer* inner = AddNameRows(this, outer, m_staticText, m_text);
    m_check = new wxCheckBox(this, wxID_ANY, _("Record the position of the sun"), wxDefaultPosition, wxDefaultSize,
                             0, wxDefaultValidator, "check");
    inner->Add(m_check, 0, wxALL, 5);
    AddButtons(this, inner, m_okButton, m_cancelButton);
    SetSizer(outer);
    Layout();
    // Because the default size is wxDefaultSize, Fit is what sizes the dialog: the minimum that
    // holds the 230-pixel name field plus its borders.
    outer->Fit(this);
    Bind(wxEVT_INIT_DIALOG, &_PresetCreationDialog::OnInitDialog, this);
}

_PresetCreationDialog::~_PresetCreationDialog() {
    Unbind(wxEVT_INIT_DIALOG, &_PresetCreationDialog::OnInitDialog, this);
}

_PresetCreationDialog1::_PresetCreationDialog1(wxWindow* parent, wxWindowID id, const wxString& title,
                                               const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style, "dialog") {
    auto* outer = new wxBoxSizer(wxVERTICAL);
    wxBoxSizer* inner = AddNameRows(this, outer, m_staticText, m_text);
    auto* speedRow = new wxBoxSizer(wxHORIZONTAL);
    m_speedLabel = new wxStaticText(this, wxID_ANY, _("Camera Speed:"));
    speedRow->Add(m_speedLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_speedText = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(50, -1), wxTE_RIGHT);
    WidenFieldFor(m_speedText, {"10000.0"});
    speedRow->Add(m_speedText, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    m_unitLabel = new wxStaticText(this, wxID_ANY, _("in/sec"));
    speedRow->Add(m_unitLabel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    // Added with no flags or border, so the speed row's own children carry all the spacing.
    inner->Add(speedRow, 0, 0, 0);
    AddButtons(this, inner, m_okButton, m_cancelButton);
    SetSizer(outer);
    Layout();
    outer->Fit(this);
    Bind(wxEVT_INIT_DIALOG, &_PresetCreationDialog1::OnInitDialog, this);
}

_PresetCreationDialog1::~_PresetCreationDialog1() {
    Unbind(wxEVT_INIT_DIALOG, &_PresetCreationDialog1::OnInitDialog, this);
}
