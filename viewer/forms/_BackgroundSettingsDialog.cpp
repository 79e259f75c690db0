/*
 * Builds the background settings window, then sizes it to its contents and centres it. A
 * two-column grid holds right-aligned labels beside the mode radios and the type list, with OK and
 * Cancel below. The two radios and the list are bound to virtual handlers, and the destructor
 * unbinds the same three in reverse order.
 */
#include "viewer/forms/_BackgroundSettingsDialog.h"

#include <wx/intl.h>

_BackgroundSettingsDialog::_BackgroundSettingsDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                                     const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    auto* dialogSizer = new wxBoxSizer(wxVERTICAL);
    // With zero rows the grid grows as items are added, and the two columns make the items
    // alternate label, control.
    auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
    grid->SetFlexibleDirection(wxBOTH);
    grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);

    m_modeLabel = new wxStaticText(this, wxID_ANY, _("Mode:"));
    m_modeLabel->Wrap(-1);
    grid->Add(m_modeLabel, 0, wxALL | wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL, 5);
    auto* modeRow = new wxBoxSizer(wxHORIZONTAL);
    // wxRB_GROUP starts a radio group that the Simulation button joins, so exactly one of the two
    // is on.
    m_textureRadio =
        new wxRadioButton(this, kTextureMode, _("Texture"), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    modeRow->Add(m_textureRadio, 0, wxTOP | wxBOTTOM | wxRIGHT, 5);
    m_simulationRadio = new wxRadioButton(this, kSimulationMode, _("Simulation"));
    modeRow->Add(m_simulationRadio, 0, wxALL, 5);
    grid->Add(modeRow, 1, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT, 5);

    m_typeLabel = new wxStaticText(this, wxID_ANY, _("Type:"));
    m_typeLabel->Wrap(-1);
    grid->Add(m_typeLabel, 0, wxALL | wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL, 5);
    m_typeChoice = new wxChoice(this, kTypeList, wxDefaultPosition, wxDefaultSize);
    grid->Add(m_typeChoice, 1, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM | wxRIGHT, 5);
    dialogSizer->Add(grid, 1, wxEXPAND | wxALL, 5);

    // Realize arranges OK and Cancel in the platform's order; it must come before the sizer is
    // added.
    m_buttons = new wxStdDialogButtonSizer();
    m_buttonsOK = new wxButton(this, wxID_OK);
    m_buttons->AddButton(m_buttonsOK);
    m_buttonsCancel = new wxButton(this, wxID_CANCEL);
    m_buttons->AddButton(m_buttonsCancel);
    m_buttons->Realize();
    dialogSizer->Add(m_buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 8);

    SetSizer(dialogSizer);
    Layout();
    // Fit sizes the dialog to the sizer's minimum, so it opens no larger than its contents.
    dialogSizer->Fit(this);
    Centre(wxBOTH);

    // Binding a pointer to a virtual member calls the derived class's override, which is how the
    // dialog takes these events.
    m_textureRadio->Bind(wxEVT_RADIOBUTTON, &_BackgroundSettingsDialog::OnModeChanged, this);
    m_simulationRadio->Bind(wxEVT_RADIOBUTTON, &_BackgroundSettingsDialog::OnModeChanged, this);
    m_typeChoice->Bind(wxEVT_CHOICE, &_BackgroundSettingsDialog::OnTypeChanged, this);
}

// This unbinds exactly the triples bound in the constructor.
_BackgroundSettingsDialog::~_BackgroundSettingsDialog() {
    m_typeChoice->Unbind(wxEVT_CHOICE, &_BackgroundSettingsDialog::OnTypeChanged, this);
    m_simulationRadio->Unbind(wxEVT_RADIOBUTTON, &_BackgroundSettingsDialog::OnModeChanged, this);
    m_textureRadio->Unbind(wxEVT_RADIOBUTTON, &_BackgroundSettingsDialog::OnModeChanged, this);
}
