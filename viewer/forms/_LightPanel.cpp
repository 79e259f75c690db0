/*
 * Builds the scrollable light settings frame. It has a preset combo with save and delete buttons,
 * four light-intensity rows, a sky-colour check, three image rows and Reset All. Each row's slider
 * and field are recorded with two numbers in m_lightRows or m_imageRows. ForEachConnection binds
 * every handler from that record, and the destructor reuses it to unbind the same set. The row
 * handlers find which row an event came from and pass the event on with that row, or skip it when
 * no row matches.
 */
#include "viewer/forms/_LightPanel.h"

#include "viewer/forms/FieldWidth.h"

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/intl.h>

namespace {

// The nine scroll events of a slider.
const wxEventTypeTag<wxScrollEvent>* const kScrollEvents[] = {
    &wxEVT_SCROLL_TOP,      &wxEVT_SCROLL_BOTTOM,     &wxEVT_SCROLL_LINEUP,       &wxEVT_SCROLL_LINEDOWN,
    &wxEVT_SCROLL_PAGEUP,   &wxEVT_SCROLL_PAGEDOWN,   &wxEVT_SCROLL_THUMBTRACK,   &wxEVT_SCROLL_THUMBRELEASE,
    &wxEVT_SCROLL_CHANGED,
};

// The label is bold at the normal font's point size, in the default family.
wxStaticText* BoldLabel(wxWindow* parent, const wxString& text) {
    auto* label = new wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0);
    label->Wrap(-1);
    label->SetFont(wxFont(wxNORMAL_FONT->GetPointSize(), wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL,
                          wxFONTWEIGHT_BOLD, false, wxEmptyString));
    return label;
}

}  // namespace

_LightPanel::_LightPanel(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                         const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    m_panel = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxTAB_TRAVERSAL | wxHSCROLL | wxVSCROLL);
    auto* panelSizer = new wxBoxSizer(wxVERTICAL);

    auto* presetRow = new wxBoxSizer(wxHORIZONTAL);
    m_presetCombo = new wxComboBox(m_panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0);
    presetRow->Add(m_presetCombo, 1, wxALL | wxALIGN_CENTER_VERTICAL, 1);
    // The bitmaps load from relative "images/" paths, which resolve against the process's current
    // directory.
    m_saveButton = new wxBitmapButton(m_panel, wxID_ANY, wxBitmap(wxT("images/SaveSmall.png"), wxBITMAP_TYPE_ANY),
                                      wxDefaultPosition, wxDefaultSize, wxBU_AUTODRAW);
    presetRow->Add(m_saveButton, 0, wxALL, 0);
    m_deleteButton = new wxBitmapButton(m_panel, wxID_ANY,
                                        wxBitmap(wxT("images/DeleteSmall.png"), wxBITMAP_TYPE_ANY),
                                        wxDefaultPosition, wxDefaultSize, wxBU_AUTODRAW);
    presetRow->Add(m_deleteButton, 0, wxALL, 0);
    panelSizer->Add(presetRow, 0, wxEXPAND, 0);

    // Label, slider, the "x" of the light rows, field.
    auto addRow = [this](wxFlexGridSizer* grid, const wxString& label, int value, int minimum, int maximum,
                         bool times, wxSlider*& slider, wxTextCtrl*& field) {
        // A row adds the label, the slider, the optional "x" and the field: four cells with times
        // and three without. That count must equal the grid's column count, or later cells shift
        // into the wrong columns.
        auto* text = new wxStaticText(m_panel, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, wxALIGN_RIGHT);
        text->Wrap(-1);
        grid->Add(text, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL, 3);
        slider = new wxSlider(m_panel, wxID_ANY, value, minimum, maximum, wxDefaultPosition, wxDefaultSize,
                              wxSL_HORIZONTAL | wxSL_BOTH);
        grid->Add(slider, 1, wxALL | wxALIGN_CENTER_VERTICAL | wxEXPAND, 5);
        if (times) {
            auto* x = new wxStaticText(m_panel, wxID_ANY, _("x"), wxDefaultPosition, wxDefaultSize, 0);
            x->Wrap(-1);
            grid->Add(x, 0, wxALIGN_CENTER_VERTICAL | wxALIGN_RIGHT, 5);
        }
        // The 35-pixel start width is widened to the wider of "-100" and "10.0" as measured in the
        // field's font.
        field = new wxTextCtrl(m_panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(35, -1),
                               wxTE_PROCESS_ENTER);
        // The widest values: a percentage of the image rows, a factor of the light rows.
        WidenFieldFor(field, {"-100", "10.0"});
        grid->Add(field, 0, wxALIGN_CENTER_VERTICAL | wxALIGN_RIGHT, 5);
    };
    // Column 1 holds the sliders, so extra width goes to them.
    auto newGrid = [](int columns) {
        auto* grid = new wxFlexGridSizer(0, columns, 0, 0);
        grid->AddGrowableCol(1);
        grid->SetFlexibleDirection(wxBOTH);
        grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
        return grid;
    };
    // The empty texts fill grid cells so later rows stay in their columns.
    auto emptyText = [this] {
        auto* text = new wxStaticText(m_panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0);
        text->Wrap(-1);
        return text;
    };

    panelSizer->Add(BoldLabel(m_panel, _("Light Intensity:")), 0, wxALL, 5);
    panelSizer->Add(new wxStaticLine(m_panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL), 0,
                    wxEXPAND | wxBOTTOM | wxRIGHT | wxLEFT, 5);
    m_lightGrid = newGrid(4);
    addRow(m_lightGrid, _("Sun:"), 10, 1, 50, true, m_sunSlider, m_sunText);
    addRow(m_lightGrid, _("Ambient:"), 20, 1, 60, true, m_ambientSlider, m_ambientText);
    // The check row is an empty label cell, the check in the slider column, and two empties for
    // the "x" and field columns, keeping the four-column grid aligned.
    m_lightGrid->Add(emptyText(), 0, wxALL, 5);
    m_skyColorCheck = new wxCheckBox(m_panel, wxID_ANY, _("Use sky color for the ambient light"), wxDefaultPosition,
                                     wxDefaultSize, 0);
    m_lightGrid->Add(m_skyColorCheck, 0, wxALL, 5);
    m_lightGrid->Add(emptyText(), 0, wxALL, 5);
    m_lightGrid->Add(emptyText(), 0, wxALL, 5);
    addRow(m_lightGrid, _("Omni/Spot:"), 10, 1, 50, true, m_pointSlider, m_pointText);
    addRow(m_lightGrid, _("LEM:"), 10, 1, 100, true, m_lemSlider, m_lemText);
    panelSizer->Add(m_lightGrid, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);

    panelSizer->Add(BoldLabel(m_panel, _("Image:")), 0, wxALL, 5);
    panelSizer->Add(new wxStaticLine(m_panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL), 0,
                    wxEXPAND | wxBOTTOM | wxRIGHT | wxLEFT, 5);
    m_imageGrid = newGrid(3);
    // Brightness and contrast run from -100 to 100 starting at 0; gamma runs from 1 to 30 starting
    // at 10.
    addRow(m_imageGrid, _("Brightness:"), 0, -100, 100, false, m_brightnessSlider, m_brightnessText);
    addRow(m_imageGrid, _("Contrast:"), 0, -100, 100, false, m_contrastSlider, m_contrastText);
    addRow(m_imageGrid, _("Gamma:"), 10, 1, 30, false, m_gammaSlider, m_gammaText);
    panelSizer->Add(m_imageGrid, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);

    m_resetButton = new wxButton(m_panel, wxID_ANY, _("Reset All"), wxDefaultPosition, wxSize(100, -1), 0);
    // A vertical box centres only across: the vertical centring of the layout has no effect here.
    panelSizer->Add(m_resetButton, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    // This stretching spacer takes the leftover height and keeps the controls at the top.
    panelSizer->Add(0, 0, 1, wxEXPAND | wxALL, 5);

    m_panel->SetSizer(panelSizer);
    m_panel->Layout();
    panelSizer->Fit(m_panel);
    frameSizer->Add(m_panel, 1, wxEXPAND, 5);
    SetSizer(frameSizer);
    Layout();
    // The frame is fitted to the scrolled panel's contents.
    frameSizer->Fit(this);

    // These are filled only after every addRow call has set the pointers they copy. They must be
    // filled before the binding below, since ForEachConnection walks them.
    m_lightRows = {{{0, 10, m_sunSlider, m_sunText},
                    {1, 20, m_ambientSlider, m_ambientText},
                    {2, 10, m_pointSlider, m_pointText},
                    {3, 10, m_lemSlider, m_lemText}}};
    m_imageRows = {{{0, 100, m_brightnessSlider, m_brightnessText},
                    {1, 100, m_contrastSlider, m_contrastText},
                    {2, 10, m_gammaSlider, m_gammaText}}};

    // The same generic op is used with Unbind in the destructor, so the bound and unbound sets
    // match entry for entry.
    ForEachConnection([this](wxEvtHandler* source, const auto& type, auto method) {
        source->Bind(type, method, this);
    });
}

_LightPanel::~_LightPanel() {
    ForEachConnection([this](wxEvtHandler* source, const auto& type, auto method) {
        source->Unbind(type, method, this);
    });
}

template <typename Op>
void _LightPanel::ForEachConnection(Op op) {
    op(this, wxEVT_CLOSE_WINDOW, &_LightPanel::OnClose);
    op(m_presetCombo, wxEVT_COMBOBOX, &_LightPanel::OnPresetSelected);
    op(m_saveButton, wxEVT_BUTTON, &_LightPanel::OnSavePreset);
    op(m_deleteButton, wxEVT_BUTTON, &_LightPanel::OnDeletePreset);
    for (const LightPanelRow& row : m_lightRows) {
        // Each slider gets all nine scroll types, SCROLL_CHANGED among them.
        for (const auto* type : kScrollEvents) op(row.slider, *type, &_LightPanel::OnFactorScroll);
        // Bound after the line above, so on release it runs first.
        op(row.slider, wxEVT_SCROLL_CHANGED, &_LightPanel::OnFactorScrollChanged);
        op(row.field, wxEVT_KILL_FOCUS, &_LightPanel::OnFactorTextKillFocus);
        op(row.field, wxEVT_TEXT_ENTER, &_LightPanel::OnFactorTextEnter);
    }
    op(m_skyColorCheck, wxEVT_CHECKBOX, &_LightPanel::OnUseSkyColor);
    // The LEM slider and its field share one update-UI handler.
    op(m_lemSlider, wxEVT_UPDATE_UI, &_LightPanel::OnLemUpdateUI);
    op(m_lemText, wxEVT_UPDATE_UI, &_LightPanel::OnLemUpdateUI);
    for (const LightPanelRow& row : m_imageRows) {
        for (const auto* type : kScrollEvents) op(row.slider, *type, &_LightPanel::OnImageScroll);
        op(row.field, wxEVT_KILL_FOCUS, &_LightPanel::OnImageKillFocus);
        op(row.field, wxEVT_TEXT_ENTER, &_LightPanel::OnImageEnter);
    }
    op(m_resetButton, wxEVT_BUTTON, &_LightPanel::OnResetAll);
}

// The search compares the event's object with each row's slider and field and returns null for any
// other source; ImageRowOf does the same over the image rows.
const LightPanelRow* _LightPanel::LightRowOf(const wxEvent& event) const {
    for (const LightPanelRow& row : m_lightRows)
        if (event.GetEventObject() == row.slider || event.GetEventObject() == row.field) return &row;
    return nullptr;
}

const LightPanelRow* _LightPanel::ImageRowOf(const wxEvent& event) const {
    for (const LightPanelRow& row : m_imageRows)
        if (event.GetEventObject() == row.slider || event.GetEventObject() == row.field) return &row;
    return nullptr;
}

void _LightPanel::OnFactorScroll(wxScrollEvent& event) {
    // An event from no known row is skipped so it goes on to other handlers.
    if (const LightPanelRow* row = LightRowOf(event)) ShowFactorText(event, *row);
    else event.Skip();
}

void _LightPanel::OnFactorScrollChanged(wxScrollEvent& event) {
    if (const LightPanelRow* row = LightRowOf(event)) ApplyFactorFromSlider(event, *row);
    else event.Skip();
}

void _LightPanel::OnFactorTextEnter(wxCommandEvent& event) {
    if (const LightPanelRow* row = LightRowOf(event)) ApplyFactorFromText(event, *row);
    else event.Skip();
}

// Skip runs whether or not a row matched, so the toolkit's own focus-loss handling also runs.
void _LightPanel::OnFactorTextKillFocus(wxFocusEvent& event) {
    if (const LightPanelRow* row = LightRowOf(event)) ApplyFactorFromText(event, *row);
    event.Skip();
}

void _LightPanel::OnImageScroll(wxScrollEvent& event) {
    if (const LightPanelRow* row = ImageRowOf(event)) OnImageSliderScroll(event, *row);
    else event.Skip();
}

void _LightPanel::OnImageEnter(wxCommandEvent& event) {
    if (const LightPanelRow* row = ImageRowOf(event)) OnImageTextEnter(event, *row);
    else event.Skip();
}

// Unlike the factor version, this skips only when no row matches and leaves the matched case to
// OnImageTextKillFocus.
void _LightPanel::OnImageKillFocus(wxFocusEvent& event) {
    if (const LightPanelRow* row = ImageRowOf(event)) OnImageTextKillFocus(event, *row);
    else event.Skip();
}
