#include "viewer/forms/_LightMapDialog.h"

#include "viewer/forms/FieldWidth.h"

#include <wx/intl.h>

using namespace vl;

// Builds the light-map window: a mesh-size field with its inch unit, and a hidden memory-usage
// line with an Update button, laid out and centred. Close, dialog init, Update and OK are bound to
// virtual handlers. Cancel keeps the dialog's default handling. The destructor unbinds nothing
// itself.
_LightMapDialog::_LightMapDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                 const wxSize& size, long style, const wxString& name)
    : wxDialog(parent, id, title, pos, size, style, name) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    auto* dialogSizer = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
    grid->SetFlexibleDirection(wxBOTH);
    grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);

    m_meshSizeLabel = new wxStaticText(this, wxID_ANY, _("Mesh Size:"), wxDefaultPosition, wxDefaultSize,
                                       wxALIGN_RIGHT);
    m_meshSizeLabel->Wrap(-1);
    grid->Add(m_meshSizeLabel, 0, wxALL | wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL, 5);
    auto* sizeRow = new wxBoxSizer(wxHORIZONTAL);
    // The 80-pixel width is a start; the field is then widened to show "100000.00" whole.
    m_meshSize = new wxTextCtrl(this, kLightMapMeshSize, wxEmptyString, wxDefaultPosition, wxSize(80, -1), 0);
    // The largest mesh size as the dialog writes it.
    WidenFieldFor(m_meshSize, {"100000.00"});
    sizeRow->Add(m_meshSize, 0, wxALIGN_CENTER_VERTICAL, 0);
    m_unitLabel = new wxStaticText(this, wxID_ANY, _("inch"), wxDefaultPosition, wxDefaultSize, 0);
    m_unitLabel->Wrap(-1);
    sizeRow->Add(m_unitLabel, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    grid->Add(sizeRow, 1, wxEXPAND | wxRIGHT | wxTOP | wxBOTTOM, 5);

    m_memoryLabel = new wxStaticText(this, wxID_ANY, _("Memory Usage:"), wxDefaultPosition, wxDefaultSize,
                                     wxALIGN_RIGHT);
    m_memoryLabel->Wrap(-1);
    // The label, the value and Update are hidden but stay in the sizers; hidden items take no
    // space until shown, and showing them calls for a new layout.
    m_memoryLabel->Hide();
    grid->Add(m_memoryLabel, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    auto* memoryRow = new wxBoxSizer(wxHORIZONTAL);
    // The value starts at "0 MB".
    m_memory = new wxStaticText(this, wxID_ANY, _("0 MB"), wxDefaultPosition, wxSize(80, -1), 0);
    m_memory->Wrap(-1);
    m_memory->Hide();
    memoryRow->Add(m_memory, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_update = new wxButton(this, wxID_ANY, _("Update"), wxDefaultPosition, wxDefaultSize, 0);
    m_update->Hide();
    memoryRow->Add(m_update, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    grid->Add(memoryRow, 1, wxEXPAND, 5);

    // The grid has no right border of its own; the rows add theirs.
    dialogSizer->Add(grid, 1, wxEXPAND | wxLEFT | wxTOP | wxBOTTOM, 5);

    m_buttons = new wxStdDialogButtonSizer();
    m_buttonsOK = new wxButton(this, wxID_OK);
    m_buttons->AddButton(m_buttonsOK);
    m_buttonsCancel = new wxButton(this, wxID_CANCEL);
    m_buttons->AddButton(m_buttonsCancel);
    m_buttons->Realize();
    dialogSizer->Add(m_buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 8);

    SetSizer(dialogSizer);
    Layout();
    dialogSizer->Fit(this);
    Centre(wxBOTH);

    Bind(wxEVT_CLOSE_WINDOW, &_LightMapDialog::OnClose, this);
    Bind(wxEVT_INIT_DIALOG, &_LightMapDialog::OnInitDialog, this);
    // Update is bound even while hidden, so showing it needs no further wiring.
    m_update->Bind(wxEVT_BUTTON, &_LightMapDialog::OnUpdate, this);
    m_buttonsOK->Bind(wxEVT_BUTTON, &_LightMapDialog::OnOK, this);
}

_LightMapDialog::~_LightMapDialog() = default;
