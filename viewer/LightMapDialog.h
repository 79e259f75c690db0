#pragma once
// The light-map dialog: asks for the mesh size (the edge of one light-map texel, in
// inches) and, when the renderer already has light maps, whether to update them.
// The main frame reads the answer after the dialog closes and starts the run.

#include "viewer/forms/_LightMapDialog.h"

namespace vl {

inline constexpr double kMinLightMapMeshSize = 0.1;
inline constexpr double kMaxLightMapMeshSize = 100000.0;

// The typed mesh size when it is a number within the allowed range (a little
// tolerance at both ends), else nothing.
bool ParseLightMapMeshSize(const wxString& text, double& value);

class LightMapDialog : public _LightMapDialog {
public:
    // meshSize: the frame's current one; hasLightMaps: the renderer holds pages.
    LightMapDialog(wxWindow* parent, float meshSize, bool hasLightMaps);

    // After OK: the accepted size, and whether the run is to start.
    float MeshSize() const { return meshSize_; }
    bool StartRun() const { return startRun_; }

protected:
    void OnInitDialog(wxInitDialogEvent& event) override;
    void OnOK(wxCommandEvent& event) override;
    void OnClose(wxCloseEvent& event) override;
    void OnUpdate(wxCommandEvent& event) override;

private:
    float meshSize_;
    bool hasLightMaps_;
    bool startRun_ = false;
};

}  // namespace vl
