#pragma once
// The modal "Movie Settings" dialog: the user picks one of the export presets and
// may change the values it lets them, the camera speed, the preview switch and the
// antialias mode. OK checks everything before anything is kept: a refused value
// gets its message and the dialog stays open; accepted values go into the preset's
// row of the run's MovieExportPresets (the caller's, which outlives the dialog) and
// the choices into the configuration under /Defaults/MovieCreation_*.
//
// GUI thread only. Shown modally: 5100 (OK) or 5101 (Cancel).

#include "presets/MovieSettings.h"
#include "viewer/forms/_MovieCreationDialog.h"

namespace vl {

class MovieCreationDialog : public _MovieCreationDialog {
public:
    MovieCreationDialog(wxWindow* parent, MovieExportPresets& presets);

    // The file filter of the preset's container, the settings, the camera speed and
    // the antialias level (0, 1, 2). False when a field does not parse or the values
    // are refused; only accepted values are kept in the presets.
    bool GetSettings(wxString& filter, MovieSettings& settings, float& cameraSpeed, int& antialiasLevel);

    // The same without checking or keeping anything: false only when a field does not parse.
    bool ReadFields(wxString& filter, MovieSettings& settings, float& cameraSpeed, int& antialiasLevel) const;

    // The row of the type choice's selection; its values into the fields, which
    // are enabled as the row allows.
    void UpdateFields();

    wxChoice* TypeChoice() const { return m_typeChoice; }
    wxTextCtrl* WidthField() const { return m_widthField; }
    wxTextCtrl* HeightField() const { return m_heightField; }
    wxTextCtrl* BitRateField() const { return m_bitRateField; }
    wxTextCtrl* FrameRateField() const { return m_frameRateField; }
    wxTextCtrl* CameraSpeedField() const { return m_cameraSpeedField; }
    wxCheckBox* PreviewBox() const { return m_previewBox; }
    wxChoice* AntialiasChoice() const { return m_antialiasChoice; }
    wxButton* OkButton() const { return m_okButton; }

protected:
    void OnClose(wxCloseEvent& event) override;
    void OnInitDialog(wxInitDialogEvent& event) override;
    void OnPresetChanged(wxCommandEvent& event) override;
    void OnOK(wxCommandEvent& event) override;

private:
    int SelectedRow() const;

    MovieExportPresets& presets_;
};

}  // namespace vl
