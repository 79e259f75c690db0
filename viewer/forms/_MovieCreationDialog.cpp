/*
 * Lays out the movie settings dialog as a two-column grid of labels and controls above a standard
 * OK/Cancel row, sizes it to its contents and connects four events to the virtual handlers. Only
 * the type choice and the OK button get handlers of their own; Cancel and the other controls rely
 * on default dialog processing. The destructor removes exactly the four bindings the constructor
 * adds, while the choice and the button still exist.
 */
#include "viewer/forms/_MovieCreationDialog.h"

#include "viewer/forms/FieldWidth.h"

#include <wx/intl.h>

using namespace vl;

namespace {

// Starting width in pixels of the number fields before WidenFieldFor adjusts them.
constexpr int kFieldWidth = 50;

wxStaticText* Label(wxWindow* parent, const wxString& text, long style = 0) {
    return new wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, style);
}

}  // namespace

_MovieCreationDialog::_MovieCreationDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                           const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    auto* top = new wxBoxSizer(wxVERTICAL);
    // Zero rows and two columns: rows are added as label/control pairs, so every row needs exactly
    // two Add calls to keep labels left and controls right.
    auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
    // Extra width goes to the control column; the labels keep their natural width.
    grid->AddGrowableCol(1);
    grid->SetFlexibleDirection(wxBOTH);
    const int labelFlags = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL;
    const int itemFlags = wxALIGN_CENTER_VERTICAL | wxALL;
    const wxSize fieldSize(kFieldWidth, -1);

    grid->Add(Label(this, _("Type:")), 0, labelFlags, 5);
    m_typeChoice = new wxChoice(this, kMovieTypeChoice);
    grid->Add(m_typeChoice, 0, wxEXPAND | wxALL, 8);

    grid->Add(Label(this, _("Size:")), 0, labelFlags, 5);
    auto* sizeRow = new wxBoxSizer(wxHORIZONTAL);
    m_widthField = new wxTextCtrl(this, kMovieWidthField, wxEmptyString, wxDefaultPosition, fieldSize);
    sizeRow->Add(m_widthField, 0, itemFlags, 5);
    sizeRow->Add(Label(this, _("x")), 0, itemFlags, 3);
    m_heightField = new wxTextCtrl(this, kMovieHeightField, wxEmptyString, wxDefaultPosition, fieldSize);
    sizeRow->Add(m_heightField, 0, itemFlags, 5);
    // The width field, the x and the height field share one row sizer so that together they fill
    // the single right-hand cell.
    grid->Add(sizeRow, 1, wxEXPAND, 5);

    grid->Add(Label(this, _("Bit Rate:")), 0, labelFlags, 5);
    auto* rateRow = new wxBoxSizer(wxHORIZONTAL);
    m_bitRateField = new wxTextCtrl(this, kMovieBitRateField, wxEmptyString, wxDefaultPosition, fieldSize, wxTE_RIGHT);
    rateRow->Add(m_bitRateField, 0, itemFlags, 5);
    rateRow->Add(Label(this, _("k")), 0, itemFlags, 5);
    rateRow->Add(Label(this, _("Frame Rate:")), 0, itemFlags, 5);
    m_frameRateField = new wxTextCtrl(this, kMovieFrameRateField, wxEmptyString, wxDefaultPosition, fieldSize);
    rateRow->Add(m_frameRateField, 0, itemFlags, 5);
    grid->Add(rateRow, 1, wxEXPAND, 5);

    // Each as wide as its widest value: a side up to the largest movie, a bit rate up
    // to 100000 kbit/s, a frame rate up to 120 with two decimals.
    WidenFieldFor(m_widthField, {"8192"});
    WidenFieldFor(m_heightField, {"8192"});
    WidenFieldFor(m_bitRateField, {"100000"});
    WidenFieldFor(m_frameRateField, {"120.00"});

    grid->Add(Label(this, _("Camera Speed:")), 0, labelFlags, 5);
    auto* speedRow = new wxBoxSizer(wxHORIZONTAL);
    // Camera speed, preview and antialias controls use wxID_ANY; only the type choice and the four
    // size and rate fields have named ids.
    m_cameraSpeedField = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, fieldSize, wxTE_RIGHT);
    WidenFieldFor(m_cameraSpeedField, {"1000.0"});
    speedRow->Add(m_cameraSpeedField, 0, itemFlags, 5);
    speedRow->Add(Label(this, _("x")), 0, itemFlags, 5);
    grid->Add(speedRow, 1, wxEXPAND, 5);

    // Fills the label cell of the Preview row so the checkbox lands in the control column; without
    // it every later pair would shift by one cell.
    grid->AddStretchSpacer();
    m_previewBox = new wxCheckBox(this, wxID_ANY, _("Preview"));
    grid->Add(m_previewBox, 0, itemFlags, 5);

    grid->Add(Label(this, _("Antialias Mode:"), wxALIGN_RIGHT), 0, labelFlags, 5);
    m_antialiasChoice = new wxChoice(this, wxID_ANY);
    grid->Add(m_antialiasChoice, 0, wxALL, 8);

    top->Add(grid, 1, wxEXPAND | wxALL, 5);
    m_buttons = new wxStdDialogButtonSizer();
    m_okButton = new wxButton(this, wxID_OK);
    m_buttons->AddButton(m_okButton);
    m_cancelButton = new wxButton(this, wxID_CANCEL);
    m_buttons->AddButton(m_cancelButton);
    // Realize arranges OK and Cancel in the platform's usual order.
    m_buttons->Realize();
    top->Add(m_buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 7);

    SetSizer(top);
    Layout();
    // Fit resizes the dialog to what the grid and button row need, replacing the size passed to
    // the constructor.
    top->Fit(this);
    Centre(wxBOTH);

    Bind(wxEVT_CLOSE_WINDOW, &_MovieCreationDialog::OnClose, this);
    Bind(wxEVT_INIT_DIALOG, &_MovieCreationDialog::OnInitDialog, this);
    m_typeChoice->Bind(wxEVT_CHOICE, &_MovieCreationDialog::OnPresetChanged, this);
    // Skipping in OnOK lets the standard wxID_OK processing run afterwards, which validates,
    // transfers data and ends the dialog.
    m_okButton->Bind(wxEVT_BUTTON, &_MovieCreationDialog::OnOK, this);
}

_MovieCreationDialog::~_MovieCreationDialog() {
    Unbind(wxEVT_CLOSE_WINDOW, &_MovieCreationDialog::OnClose, this);
    Unbind(wxEVT_INIT_DIALOG, &_MovieCreationDialog::OnInitDialog, this);
    m_typeChoice->Unbind(wxEVT_CHOICE, &_MovieCreationDialog::OnPresetChanged, this);
    m_okButton->Unbind(wxEVT_BUTTON, &_MovieCreationDialog::OnOK, this);
}
