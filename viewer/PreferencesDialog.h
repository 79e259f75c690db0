#pragma once
// The modal "Preferences" dialog: the renderer's antialias mode and whether the
// statistics text is drawn over the image. It reads both from the configuration
// when it opens and writes both back on OK; applying them is the main frame's part.

#include "viewer/forms/_PreferencesDialog.h"

namespace vl {

class PreferencesDialog : public _PreferencesDialog {
public:
    explicit PreferencesDialog(wxWindow* parent);

    // Valid once the dialog ended with OK: 0 "4x", 1 "16x", 2 "64x".
    int AntialiasLevel() const { return antialiasLevel_; }
    bool ShowStatistics() const { return showStatistics_; }

    wxChoice* AntialiasChoice() const { return m_antialiasChoice; }
    wxCheckBox* StatisticsBox() const { return m_showStatistics; }

protected:
    void OnInitDialog(wxInitDialogEvent& event) override;
    void OnOK(wxCommandEvent& event) override;

private:
    int antialiasLevel_ = 0;
    bool showStatistics_ = true;
};

}  // namespace vl
