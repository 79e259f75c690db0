/*
 * Builds the image settings window, widens its number fields and sizes it to fit. A two-column
 * grid holds the format list, a Window Size radio and a Custom radio with width x height fields.
 * OK and Cancel sit below. Close, dialog init and OK are bound to virtual handlers that a derived
 * dialog overrides; Cancel is left to the dialog's default handling. The destructor unbinds the
 * same three.
 */
#include "viewer/forms/_CaptureImageDialog.h"

#include "viewer/forms/FieldWidth.h"

#include <wx/intl.h>

using namespace vl;

_CaptureImageDialog::_CaptureImageDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                         const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    auto* dialogSizer = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
    grid->SetFlexibleDirection(wxBOTH);
    grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);

    m_formatLabel = new wxStaticText(this, wxID_ANY, _("Format:"), wxDefaultPosition, wxDefaultSize, 0);
    m_formatLabel->Wrap(-1);
    grid->Add(m_formatLabel, 0, wxALL | wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL, 5);
    // The control ids come from CaptureImageDialogId.
    m_formatList = new wxChoice(this, kCaptureFormatList, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0);
    grid->Add(m_formatList, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM | wxRIGHT, 8);

    m_sizeLabel = new wxStaticText(this, wxID_ANY, _("Size:"), wxDefaultPosition, wxDefaultSize, 0);
    m_sizeLabel->Wrap(-1);
    grid->Add(m_sizeLabel, 0, wxALL | wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL, 5);
    // This starts the radio group that Custom joins, so Window Size and Custom exclude each other.
    m_windowSize = new wxRadioButton(this, kCaptureWindowSize, _("Window Size"), wxDefaultPosition, wxDefaultSize,
                                     wxRB_GROUP);
    grid->Add(m_windowSize, 0, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM | wxRIGHT, 5);
    // This empty cell fills the label column of the next row, so the custom row lands under the
    // Window Size radio.
    grid->Add(0, 0, 0, wxEXPAND, 5);

    auto* customRow = new wxBoxSizer(wxHORIZONTAL);
    m_customSize = new wxRadioButton(this, kCaptureCustomSize, _("Custom"), wxDefaultPosition, wxDefaultSize, 0);
    customRow->Add(m_customSize, 1, wxALIGN_CENTER_VERTICAL, 1);
    // This is a 3-pixel gap between the Custom radio and the width field.
    customRow->Add(3, 0, 0, wxEXPAND, 5);
    // The 50-pixel width is only a start; WidenFieldFor raises the minimum width if "16384" needs
    // more and keeps the height.
    m_width = new wxTextCtrl(this, kCaptureWidth, wxEmptyString, wxDefaultPosition, wxSize(50, -1), 0);
    customRow->Add(m_width, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
    m_timesLabel = new wxStaticText(this, wxID_ANY, _("x"), wxDefaultPosition, wxDefaultSize, 0);
    m_timesLabel->Wrap(-1);
    customRow->Add(m_timesLabel, 0, wxALIGN_CENTER_VERTICAL, 5);
    m_height = new wxTextCtrl(this, kCaptureHeight, wxEmptyString, wxDefaultPosition, wxSize(50, -1), 0);
    // Up to the largest image side.
    WidenFieldFor(m_width, {"16384"});
    WidenFieldFor(m_height, {"16384"});
    customRow->Add(m_height, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
    grid->Add(customRow, 1, wxEXPAND | wxTOP | wxBOTTOM, 3);

    dialogSizer->Add(grid, 1, wxEXPAND | wxALL, 5);

    m_buttons = new wxStdDialogButtonSizer();
    m_buttonsOK = new wxButton(this, wxID_OK);
    m_buttons->AddButton(m_buttonsOK);
    m_buttonsCancel = new wxButton(this, wxID_CANCEL);
    m_buttons->AddButton(m_buttonsCancel);
    m_buttons->Realize();
    dialogSizer->Add(m_buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

    SetSizer(dialogSizer);
    Layout();
    // Fit runs after the fields are widened, so their new minimum widths count in the dialog's
    // size.
    dialogSizer->Fit(this);

    // Nothing is bound to Cancel here, so it takes the dialog's default handling.
    Bind(wxEVT_CLOSE_WINDOW, &_CaptureImageDialog::OnClose, this);
    Bind(wxEVT_INIT_DIALOG, &_CaptureImageDialog::OnInitDialog, this);
    m_buttonsOK->Bind(wxEVT_BUTTON, &_CaptureImageDialog::OnOK, this);
}

_CaptureImageDialog::~_CaptureImageDialog() {
    m_buttonsOK->Unbind(wxEVT_BUTTON, &_CaptureImageDialog::OnOK, this);
    Unbind(wxEVT_INIT_DIALOG, &_CaptureImageDialog::OnInitDialog, this);
    Unbind(wxEVT_CLOSE_WINDOW, &_CaptureImageDialog::OnClose, this);
}
