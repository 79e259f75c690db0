#pragma once
// The floating "Presets" window: the model's views and camera animations as a list
// with a toolbar. Here the user makes, orders, renames, deletes and applies presets,
// builds key and tour animations from views, records or imports camera paths,
// imports the host's scenes and makes movies. After every change the whole list is
// stored in the host model.
//
// The window over presets/: the list itself lives in a PresetListModel, which the
// list control mirrors (item i shows preset i); playback runs on WxPlaybackHost and
// movies on MovieCreator in WxMovieRunHost's windows, both as jobs of the frame's
// job runner (JobRunner.h), with the export presets of
// this run, which the panel keeps for its movie settings dialogs. The main frame's
// side (MainFramePresetsPanel.cpp) stores the list through PresetsParameter.
// Threads: GUI thread only; the main frame loads the stored list on its command
// thread and hands it over with ShowStoredPresets on this thread.
//
// A stored list that could not be read whole is never overwritten unasked: the
// user is told how many presets could not be read (the reason is logged), and the
// first change asks whether the list replaces the stored one. Until the user says
// so, changes stay in the panel and the host model keeps its bytes.

#include "presets/CameraPathRecorder.h"
#include "presets/MovieSettings.h"
#include "presets/PresetListModel.h"
#include "viewer/JobRunner.h"
#include "viewer/WxPlaybackHost.h"
#include "viewer/forms/_PresetsPanel.h"

#include <wx/imaglist.h>
#include <wx/menu.h>

#include <functional>
#include <memory>
#include <optional>

namespace vl {

class Background;
class RaytraceAnimationRenderer;
class RaytraceImpl;

// What the panel needs of the frame around it; the main frame's is in
// MainFramePresetsPanel.cpp, tests give their own. GUI thread.
class PresetsPanelHost {
public:
    virtual ~PresetsPanelHost() = default;
    // The current renderer and its sky (a reload may replace them); null while there is none.
    virtual RaytraceImpl* Renderer() = 0;
    virtual Background* Sky() = 0;
    virtual void SavePresets(const PresetList& presets) = 0;
    // Asks the host for its scenes without waiting; answered runs on the GUI thread,
    // at once or later (never once the panel is gone), with none when the host did
    // not answer or the answer was refused.
    virtual void AskScenes(std::function<void(std::optional<std::vector<SceneRecord>>)> answered) = 0;
    virtual void PostDatetime(const HostDateTime& time) = 0;
    virtual bool CameraLinked() = 0;
    virtual void SetCameraLinked(bool linked) = 0;
    virtual float EyeHeight() = 0;
    virtual wxString ModelName() = 0;
    // Runs the main frame's update-UI handlers once (its "Presets" toggle).
    virtual void UpdateFrameUI() = 0;
    // A movie or a preset played is a job of the frame's runner, which holds the
    // renderer for it from the job's first question on: the lease, or none when
    // refused (the user was told why).
    virtual JobLease LeaseRenderer(RendererJob job) = 0;
    virtual void StartJob(JobLease lease, Job job) = 0;
    // A job without questions (a preset played): leased and started, or false when
    // refused (the user was told why).
    virtual bool StartJob(RendererJob kind, Job job) = 0;
    // Ends a playing preset at once (before another job asks its questions).
    virtual void EndPlayback() = 0;
    // Told once the job's lease has ended and the windows are back.
    virtual void TellAfterJob(const JobMessage& message) = 0;
};

class PresetsPanel : public _PresetsPanel {
public:
    PresetsPanel(wxWindow* parent, PresetsPanelHost& host);
    ~PresetsPanel() override;

    // The list is drawn greyed while the panel is disabled (a job runs): it draws
    // itself, as enabled, otherwise.
    bool Enable(bool enable = true) override;

    // Replaces the list by what was read of the stored one; any animation playing
    // ends. When the stream was not read whole, the user hears of it once this
    // call has returned (the caller may be holding the host).
    void ShowStoredPresets(PresetsReadResult read);
    // A list read whole.
    void ShowPresets(PresetList presets);
    // The stored list could not be read whole and the user has not let it be replaced.
    bool KeepsStoredPresets() const { return unreadStored_.has_value(); }
    // After a navigation step while a path is recorded.
    void RecordCameraSample();
    // Ends any transition or playback (before the renderer goes).
    void EndRuns() { playback_.EndRuns(); }

    const PresetListModel& Model() const { return model_; }
    wxListCtrl* List() const { return m_listCtrl; }
    wxToolBar* Tools() const { return m_toolBar; }
    bool Recording() const { return recorder_.IsRecording(); }
    Selection Selected() const;
    void Select(const Selection& selection);
    PresetToolStates ToolStates() const { return model_.ToolStates(Selected(), Recording()); }

    // The tools' and menu's operations, also for tests.
    void AddView();
    void InsertNewView();
    void UpdateView();
    void AddAnimation(bool tour);
    void RecordCameraPath();
    void GenerateMovie();
    void MoveUp();
    void MoveDown();
    void DeleteSelected();
    void ImportScenes();
    void ImportCameraPath();
    void ImportCameraPathFile(const wxString& path);
    void Explode();
    void ActivateSelected();
    // The label edit's end: false when the name was refused.
    bool RenameItem(long item, const wxString& label);

    // Context menu ids.
    enum MenuId : int { kMenuExplode = 0, kMenuUpdateView = 1, kMenuInsertView = 2 };
    // The context menu's items enabled for the current selection.
    wxMenu& ContextMenu();
    // Runs the context menu's command.
    void RunMenuCommand(int id);

protected:
    void OnClose(wxCloseEvent& event) override;
    void OnEndLabelEdit(wxListEvent& event) override;
    void OnActivatePreset(wxListEvent& event) override;
    void OnKeyDown(wxListEvent& event) override;
    void OnTool(wxCommandEvent& event) override;
    void OnUpdateTool(wxUpdateUIEvent& event) override;
    void OnContextMenu(wxContextMenuEvent& event);

private:
    // The list control from the model; then the selection, the first selected shown.
    void RefreshList(const Selection& selection);
    void Changed(const Selection& selection);
    // Hands the list to the host, unless the stored list is kept or the list cannot be stored.
    void Store();
    void TellUnreadStored();
    bool AgreeToReplaceStored();
    wxString UnreadStoredText() const;
    std::shared_ptr<ViewPreset> CurrentView(const std::string& name) const;
    std::optional<ViewerCamera> Camera() const;
    AnimationRenderer* AnimationTarget();
    void SetRecordBitmap(bool on);

    PresetsPanelHost& host_;
    PresetListModel model_;
    wxImageList images_;
    CameraPathRecorder recorder_;
    std::unique_ptr<wxMenu> contextMenu_;
    wxBitmap recordBitmap_, recordOnBitmap_;
    WxPlaybackHost playback_;
    // Made for one renderer and sky. A reload replaces both, and either may come
    // back at the address of the one freed: the wrapper, which holds nothing but
    // the two, is kept only while both addresses match.
    std::unique_ptr<RaytraceAnimationRenderer> animationRenderer_;
    RaytraceImpl* animationRendererFor_ = nullptr;
    Background* animationSkyFor_ = nullptr;

    // What is known of a stored list that was not read whole.
    struct UnreadStored {
        std::optional<std::uint32_t> unread;  // none when the stream's count is itself bad
        std::optional<std::uint32_t> stored;
        bool hostAnswered = true;
    };
    std::optional<UnreadStored> unreadStored_;
    bool tellPending_ = false;
    // The movie export presets with the values accepted in this run's movie settings dialogs.
    MovieExportPresets moviePresets_;
    // The latest import of the host's scenes: an answer to one before it is dropped.
    unsigned scenesAsks_ = 0;
};

}  // namespace vl
