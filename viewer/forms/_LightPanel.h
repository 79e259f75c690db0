#pragma once
// Window base of the lighting/image panel: the preset row, the four light-factor
// rows with the sky-colour box, the three image rows and "Reset All". Every event
// goes to a virtual handler whose default lets the event continue; the value
// handlers are told which row they serve.

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <array>

// One slider with the field beside it. index: the factor number (0 sun, 1 ambient,
// 2 omni/spot, 3 LEM) in the light group; 0 brightness, 1 contrast, 2 gamma in the
// image group.
struct LightPanelRow {
    int index = 0;
    int scale = 1;
    wxSlider* slider = nullptr;
    wxTextCtrl* field = nullptr;
};

class _LightPanel : public wxFrame {
public:
    _LightPanel(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxFRAME_TOOL_WINDOW |
                             wxFRAME_FLOAT_ON_PARENT | wxTAB_TRAVERSAL);
    ~_LightPanel() override;

protected:
    // Scrolls only on a screen too small for the panel (KeepContentWhole).
    wxScrolledWindow* m_panel = nullptr;
    wxComboBox* m_presetCombo = nullptr;
    wxBitmapButton* m_saveButton = nullptr;
    wxBitmapButton* m_deleteButton = nullptr;
    wxFlexGridSizer* m_lightGrid = nullptr;
    wxSlider* m_sunSlider = nullptr;
    wxTextCtrl* m_sunText = nullptr;
    wxSlider* m_ambientSlider = nullptr;
    wxTextCtrl* m_ambientText = nullptr;
    wxCheckBox* m_skyColorCheck = nullptr;
    wxSlider* m_pointSlider = nullptr;
    wxTextCtrl* m_pointText = nullptr;
    wxSlider* m_lemSlider = nullptr;
    wxTextCtrl* m_lemText = nullptr;
    wxFlexGridSizer* m_imageGrid = nullptr;
    wxSlider* m_brightnessSlider = nullptr;
    wxTextCtrl* m_brightnessText = nullptr;
    wxSlider* m_contrastSlider = nullptr;
    wxTextCtrl* m_contrastText = nullptr;
    wxSlider* m_gammaSlider = nullptr;
    wxTextCtrl* m_gammaText = nullptr;
    wxButton* m_resetButton = nullptr;

    // Sun, ambient, omni/spot, LEM; brightness, contrast, gamma.
    std::array<LightPanelRow, 4> m_lightRows;
    std::array<LightPanelRow, 3> m_imageRows;

    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnPresetSelected(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSavePreset(wxCommandEvent& event) { event.Skip(); }
    virtual void OnDeletePreset(wxCommandEvent& event) { event.Skip(); }
    virtual void OnResetAll(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUseSkyColor(wxCommandEvent& event) { event.Skip(); }
    virtual void OnLemUpdateUI(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void ShowFactorText(wxScrollEvent& event, const LightPanelRow&) { event.Skip(); }
    virtual void ApplyFactorFromSlider(wxScrollEvent& event, const LightPanelRow&) { event.Skip(); }
    // Enter or focus lost (the base lets a focus event continue afterwards).
    virtual void ApplyFactorFromText(wxEvent& event, const LightPanelRow&) { event.Skip(); }
    virtual void OnImageSliderScroll(wxScrollEvent& event, const LightPanelRow&) { event.Skip(); }
    virtual void OnImageTextEnter(wxCommandEvent& event, const LightPanelRow&) { event.Skip(); }
    virtual void OnImageTextKillFocus(wxFocusEvent& event, const LightPanelRow&) { event.Skip(); }

private:
    // Each value control reaches its handler through one of these, which finds its row.
    void OnFactorScroll(wxScrollEvent& event);
    void OnFactorScrollChanged(wxScrollEvent& event);
    void OnFactorTextEnter(wxCommandEvent& event);
    void OnFactorTextKillFocus(wxFocusEvent& event);
    void OnImageScroll(wxScrollEvent& event);
    void OnImageEnter(wxCommandEvent& event);
    void OnImageKillFocus(wxFocusEvent& event);
    const LightPanelRow* LightRowOf(const wxEvent& event) const;
    const LightPanelRow* ImageRowOf(const wxEvent& event) const;

    // Bind or unbind every connection with one list, so the two cannot drift apart.
    template <typename Op>
    void ForEachConnection(Op op);
};
