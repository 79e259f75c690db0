/*
 * Builds the preferences dialog: a left-side list book with one Rendering page, above a standard
 * OK/Cancel row. The page holds an antialias choice beside its label and a statistics check box.
 * The constructor sends the close box to a fixed Cancel ending and routes the init and OK events
 * to virtual handlers for a subclass to fill and read the controls. The destructor removes the
 * same bindings in reverse order.
 */
#include "viewer/forms/_PreferencesDialog.h"

#include "viewer/forms/DialogEnd.h"

#include <wx/intl.h>

_PreferencesDialog::_PreferencesDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                       const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    auto* dialogSizer = new wxBoxSizer(wxVERTICAL);

    m_listbook = new wxListbook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLB_LEFT);
    m_renderingPage = new wxPanel(m_listbook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* pageSizer = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_antialiasLabel = new wxStaticText(m_renderingPage, wxID_ANY, _("Antialias mode:"));
    m_antialiasLabel->Wrap(-1);
    row->Add(m_antialiasLabel, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_antialiasChoice = new wxChoice(m_renderingPage, wxID_ANY, wxDefaultPosition, wxDefaultSize);
    // Expanding in the row, it is centred by its own height.
    row->Add(m_antialiasChoice, 1, wxALL | wxEXPAND, 5);
    pageSizer->Add(row, 0, wxEXPAND, 5);
    m_showStatistics = new wxCheckBox(m_renderingPage, wxID_ANY, _("Show statistics"));
    pageSizer->Add(m_showStatistics, 0, wxALL, 5);
    m_renderingPage->SetSizer(pageSizer);
    pageSizer->Fit(m_renderingPage);
    m_listbook->AddPage(m_renderingPage, _("Rendering"), false);
    dialogSizer->Add(m_listbook, 1, wxEXPAND | wxALL, 5);

    m_buttons = new wxStdDialogButtonSizer();
    m_buttonsOK = new wxButton(this, wxID_OK);
    m_buttons->AddButton(m_buttonsOK);
    m_buttonsCancel = new wxButton(this, wxID_CANCEL);
    m_buttons->AddButton(m_buttonsCancel);
    // Realize must follow both AddButton calls; it places OK and Cancel in the platform's usual
    // order.
    m_buttons->Realize();
    dialogSizer->Add(m_buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

    SetSizer(dialogSizer);
    Layout();
    Centre(wxBOTH);

    Bind(wxEVT_CLOSE_WINDOW, &_PreferencesDialog::OnCloseBox, this);
    Bind(wxEVT_INIT_DIALOG, &_PreferencesDialog::OnInitDialog, this);
    // OK is bound on the button itself, so the virtual handler sees the click first; its default
    // Skip lets the event reach wxDialog's own OK handling.
    m_buttonsOK->Bind(wxEVT_BUTTON, &_PreferencesDialog::OnOK, this);
}

_PreferencesDialog::~_PreferencesDialog() {
    m_buttonsOK->Unbind(wxEVT_BUTTON, &_PreferencesDialog::OnOK, this);
    Unbind(wxEVT_INIT_DIALOG, &_PreferencesDialog::OnInitDialog, this);
    Unbind(wxEVT_CLOSE_WINDOW, &_PreferencesDialog::OnCloseBox, this);
}

void _PreferencesDialog::OnCloseBox(wxCloseEvent&) {
    // The event is not skipped, so the default close handling never runs and the dialog ends only
    // through this call.
    EndDialogOnce(*this, wxID_CANCEL);
}
