// The main frame's scene export: the renderer's scene as an Embree XML scene and
// a command file for Embree's example renderer. Reached by its command id only.

#include "viewer/EmbreeCommandFile.h"
#include "viewer/MainFrame.h"
#include "viewer/MessageDialog.h"

#include "renderer/RaytraceImpl.h"
#include "platform/fs/ReplacingFile.h"

#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/intl.h>

namespace vl {

void MainFrame::OnExportEmbreeXml(wxCommandEvent&) {
    ExportEmbreeXml();
}

// Asks for a target path, then writes the scene export (XML plus a sibling ".bin" path) and a
// ".ecs" command file beside it; for example, "room.xml" also gives "room.bin" and "room.ecs".
void MainFrame::ExportEmbreeXml() {
    if (!renderer_) return;
    wxConfigBase* config = wxConfigBase::Get();
    // The folder is stored only after a successful export, so a failed one keeps the earlier
    // folder.
    const wxString folder = config->Read("/Dirs/ExportEmbreeXML", wxEmptyString);
    wxFileDialog dialog(this, _("Save an Embree XML file"), folder, wxFileName(wxString(ModelName())).GetName(),
                        wxT("Embree XML (*.xml)|*.xml"), wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition,
                        wxDefaultSize, wxT("filedlg"));
    if (dialog.ShowModal() != wxID_OK) return;
    const std::filesystem::path xml(dialog.GetPath().utf8_string());
    // Without a file name there is no stem to derive the ".bin" and ".ecs" paths from.
    if (!xml.has_filename()) return;

    // The export reads what the render thread changes (billboards turn each frame).
    const RenderState before = renderer_->renderState;
    // Only a renderer that was rendering is restarted afterwards; an Idle or Created one stays as
    // it was.
    const bool wasRendering = before != RenderState::Idle && before != RenderState::Created;
    renderer_->StopRendering();

    // Read after the stop, so the command file's camera matches the exported scene.
    const CameraSnapshot camera = renderer_->CurrentCamera();
    std::string error;
    bool written = renderer_->scene.ExportEmbreeXml(xml, std::filesystem::path(xml).replace_extension("bin"),
                                                    xml.parent_path(), error);
    if (written) {
        const std::string commands = EmbreeCommandFileText(xml.filename().string(), camera.eye,
                                                           camera.viewDirection, HalfSceneDiagonal(),
                                                           camera.fieldOfView);
        // Reached only when the XML export succeeded; its failure fills the same error text.
        written = platform::WriteReplacing(std::filesystem::path(xml).replace_extension("ecs"), commands, error);
    }
    // The restart comes before the error box, so the view keeps rendering while the box is up.
    if (wasRendering) RenderWithCurrentCamera();
    if (!written) {
        ShowMessageBox(_("The scene could not be exported.") + "\n" + wxString::FromUTF8(error), "Message",
                       wxOK | wxCENTRE | wxICON_ERROR, this);
        return;
    }
    config->Write("/Dirs/ExportEmbreeXML", wxString::FromUTF8(xml.parent_path().string()));
}

}  // namespace vl
