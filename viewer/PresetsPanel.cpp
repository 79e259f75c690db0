/*
 * Implements the Presets panel's operations over a PresetListModel, which the list control mirrors
 * item for item. Each edit changes the model and then calls Changed. Changed redraws the control
 * from the model with a new selection, and Store then hands the whole list to the host unless the
 * stored list must be kept. Playback and movie making borrow the host's renderer as jobs of its
 * runner. EndPlayback ends a playing preset before a new lease is asked for. The playback host
 * reaches the renderer through AnimationTarget, which rebuilds its wrapper whenever the renderer
 * or sky changes. A stored list read only in part is remembered in unreadStored_, so the first
 * store asks before replacing it.
 */
#include "viewer/PresetsPanel.h"

#include "common/CameraOrientation.h"
#include "presets/CameraKeyAnimationPreset.h"
#include "presets/CameraPathFile.h"
#include "presets/MovieCreator.h"
#include "presets/PlaybackHost.h"
#include "presets/RaytraceAnimationRenderer.h"
#include "presets/RaytraceMovieTarget.h"
#include "presets/TourAnimationPreset.h"
#include "renderer/RaytraceImpl.h"
#include "viewer/MessageDialog.h"
#include "viewer/ModalLoops.h"
#include "viewer/MovieCreationDialog.h"
#include "viewer/PresetCreationDialog.h"
#include "viewer/WindowLayout.h"
#include "viewer/WxMovieRunHost.h"

#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/settings.h>

#include <chrono>
#include <filesystem>

namespace vl {
namespace {

// Monotonic seconds for the recorder's samples; the steady clock's epoch is unspecified, so only
// differences between two values carry meaning.
double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Passed to presets/ code as its translator: looks the text up in the wx catalog and returns it as
// UTF-8, the encoding the presets' names are kept in.
std::string Translated(const char* text) { return wxGetTranslation(text).utf8_string(); }

}  // namespace

// The playback host gets a callback rather than a renderer, so each run asks AnimationTarget anew
// and sees whatever renderer the host holds at that moment.
PresetsPanel::PresetsPanel(wxWindow* parent, PresetsPanelHost& host)
    : _PresetsPanel(parent, wxID_ANY, _("Presets"), wxDefaultPosition, wxSize(303, 289)),
      host_(host),
      images_(16, 16, true),
      playback_([this] { return AnimationTarget(); }) {
    // The pictures ship in images/ beside the viewer; a program that is not the
    // viewer (a test) has its working folder on them already.
    const bool programHasImages = wxDirExists(ProgramFolder() + "/images");
    // The image paths below are relative. The working folder is switched to the program's folder
    // only when that folder holds images/, and the saved folder is restored after the last bitmap
    // loads.
    const wxString saved = programHasImages ? SetWorkingDirToExeDir() : wxGetCwd();
    for (const char* file : {"images/ViewSmallImported.png", "images/ViewSmall.png", "images/KeyFrameAnimationSmall.png"}) {
        wxBitmap bitmap(file, wxBITMAP_TYPE_ANY);
        // A picture that fails to load becomes a blank 16x16 bitmap, so the image list always
        // holds three entries and their positions stay fixed.
        images_.Add(bitmap.IsOk() ? bitmap : wxBitmap(16, 16));
    }
    // These two get no fallback; SetRecordBitmap leaves the tool's current bitmap in place when
    // one of them did not load.
    recordBitmap_ = wxBitmap("images/RecordCamera.png", wxBITMAP_TYPE_ANY);
    recordOnBitmap_ = wxBitmap("images/RecordCameraOn.png", wxBITMAP_TYPE_ANY);
    RestoreWorkingDir(saved);
    // SetImageList does not hand ownership to the control; the image list lives in images_ for as
    // long as the panel does.
    m_listCtrl->SetImageList(&images_, wxIMAGE_LIST_SMALL);
    m_listCtrl->InsertColumn(0, wxEmptyString, wxLIST_FORMAT_LEFT);
    // Bound by hand rather than through the form's handlers, which is why the destructor unbinds
    // it.
    m_listCtrl->Bind(wxEVT_CONTEXT_MENU, &PresetsPanel::OnContextMenu, this);
    ScaleWindowForDpi(this, true);
    // The toolkit's tool buttons may be wider than those the panel's size was made
    // for; the panel is never narrower than its whole toolbar, so that no tool ends
    // up in the toolbar's overflow menu.
    KeepContentWhole(this);
}

PresetsPanel::~PresetsPanel() {
    // Playback runs end before the members their callbacks reach, such as the renderer wrapper,
    // are destroyed.
    playback_.EndRuns();
    m_listCtrl->Unbind(wxEVT_CONTEXT_MENU, &PresetsPanel::OnContextMenu, this);
}

// Returns the base class's answer on whether the state changed. The inner panel follows the same
// state, and wxNullColour puts the list's text back to its default colour when enabled.
bool PresetsPanel::Enable(bool enable) {
    const bool changed = _PresetsPanel::Enable(enable);
    m_panel->Enable(enable);
    m_listCtrl->SetForegroundColour(enable ? wxNullColour : wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    m_listCtrl->Refresh();
    return changed;
}

// Reuses one wrapper across calls and rebuilds it when the renderer or sky pointer differs from
// those it was built for, or when none exists yet. For example, a reload that gives a new sky at
// another address forces a new wrapper even with the same renderer. Returns null with no renderer,
// leaving the old wrapper untouched.
AnimationRenderer* PresetsPanel::AnimationTarget() {
    RaytraceImpl* renderer = host_.Renderer();
    if (!renderer) return nullptr;
    Background* sky = host_.Sky();
    if (renderer != animationRendererFor_ || sky != animationSkyFor_ || !animationRenderer_) {
        animationRenderer_ = std::make_unique<RaytraceAnimationRenderer>(*renderer, sky);
        animationRendererFor_ = renderer;
        animationSkyFor_ = sky;
    }
    return animationRenderer_.get();
}

// None while the host has no renderer; callers that need a view anyway fall back to a default
// ViewerCamera.
std::optional<ViewerCamera> PresetsPanel::Camera() const {
    RaytraceImpl* renderer = host_.Renderer();
    if (!renderer) return std::nullopt;
    return ReadViewerCamera(*renderer, host_.Sky());
}

// ------------------------------------------------------------ the list ----

Selection PresetsPanel::Selected() const {
    Selection selection;
    // Walks the control's selected items in ascending order. Indices at or past the model's count
    // are dropped, so every returned index is valid for model_.At.
    for (long i = m_listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
         i = m_listCtrl->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        if (static_cast<std::size_t>(i) < model_.Count()) selection.push_back(static_cast<std::size_t>(i));
    return selection;
}

void PresetsPanel::Select(const Selection& selection) {
    // Every item is deselected first, so the result is exactly the given set rather than a union
    // with the old selection.
    for (long i = 0; i < m_listCtrl->GetItemCount(); ++i) m_listCtrl->SetItemState(i, 0, wxLIST_STATE_SELECTED);
    // Out-of-range indices are skipped, and an empty selection leaves nothing selected.
    for (std::size_t i : selection)
        if (i < model_.Count())
            m_listCtrl->SetItemState(static_cast<long>(i), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    if (!selection.empty() && selection.front() < model_.Count()) {
        // The keyboard goes on from the selection, not from where the list last had it.
        m_listCtrl->SetItemState(static_cast<long>(selection.front()), wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
        m_listCtrl->EnsureVisible(static_cast<long>(selection.front()));
    }
}

void PresetsPanel::RefreshList(const Selection& selection) {
    // The control is rebuilt whole, so item i always shows preset i; the old selection is lost and
    // set again from the argument.
    m_listCtrl->DeleteAllItems();
    for (std::size_t i = 0; i < model_.Count(); ++i) {
        const Preset& preset = *model_.At(i);
        m_listCtrl->InsertItem(static_cast<long>(i), wxString::FromUTF8(preset.name), PresetIconOf(preset));
    }
    // The single column is autosized to its widest name after every rebuild, so long names are not
    // cut.
    m_listCtrl->SetColumnWidth(0, wxLIST_AUTOSIZE);
    Select(selection);
}

// Every model edit ends here. The redraw comes before the store, so the list already shows the
// change while a store question or error dialog is up.
void PresetsPanel::Changed(const Selection& selection) {
    RefreshList(selection);
    Store();
}

void PresetsPanel::Store() {
    // A list that would not read back whole is not stored: the next load would lose it.
    const std::string problem = PresetsStoreProblem(model_.Presets());
    // This check comes before the unread-list question, so a list too big to store is refused
    // without asking the user to replace anything.
    if (!problem.empty()) {
        wxLogWarning("The presets are not stored in the model: %s", problem);
        ShowErrorMessage(this, _("The presets cannot be stored in the model: the list holds more presets or keyframes "
                                 "than a model keeps. Delete some presets, and the list is stored again."));
        return;
    }
    // Declining keeps unreadStored_ set: the change stays in the panel only, and the next change
    // asks again.
    if (unreadStored_ && !AgreeToReplaceStored()) return;
    // Once the user agrees, the question is not asked again for this list.
    unreadStored_.reset();
    host_.SavePresets(model_.Presets());
}

void PresetsPanel::ShowStoredPresets(PresetsReadResult read) {
    // Runs started from presets of the old list end before that list is replaced.
    playback_.EndRuns();
    const bool whole = read.Complete();
    // Cleared before anything else, so a whole read also ends what an earlier partial read had
    // recorded.
    unreadStored_.reset();
    if (!whole) unreadStored_ = UnreadStored{read.Unread(), read.storedCount, read.hostAnswered};
    model_.Presets() = std::move(read.presets);
    RefreshList({});
    if (whole) return;
    wxLogWarning("The presets stored in the model were not read whole: %s", read.problem);
    // The caller may hold the host until this returns; the user is told afterwards.
    if (tellPending_) return;
    // tellPending_ lets several partial reads in a row queue a single message. The queued call
    // checks unreadStored_ again, so a whole read arriving in between means nothing is shown.
    tellPending_ = true;
    CallAfter([this] {
        tellPending_ = false;
        if (unreadStored_) TellUnreadStored();
    });
}

void PresetsPanel::ShowPresets(PresetList presets) {
    PresetsReadResult whole;
    whole.presets = std::move(presets);
    // Goes through the same path as a stored read, so playback ends and the list redraws in the
    // same way.
    ShowStoredPresets(std::move(whole));
}

// Picks the most exact text it can: a missing host answer first, then the counts when both are
// known, else a general sentence. For example, unread 2 and stored 7 gives "2 of the 7 presets…".
wxString PresetsPanel::UnreadStoredText() const {
    if (unreadStored_ && !unreadStored_->hostAnswered)
        return _("The host gave no readable answer when asked for the presets stored in this model.");
    if (unreadStored_ && unreadStored_->unread && unreadStored_->stored)
        return wxString::Format(_("%u of the %u presets stored in this model could not be read."),
                                *unreadStored_->unread, *unreadStored_->stored);
    return _("The presets stored in this model could not all be read.");
}

void PresetsPanel::TellUnreadStored() {
    // The model's count here is the number of presets that were read, which the list now shows.
    ShowErrorMessage(this, UnreadStoredText() + "\n" +
                               wxString::Format(_("The list shows the %u that could. The stored presets are kept as "
                                                  "they are until you change the list."),
                                                static_cast<unsigned>(model_.Count())));
}

bool PresetsPanel::AgreeToReplaceStored() {
    MessageDialog question(this,
                           UnreadStoredText() + "\n\n" +
                               _("Replace the stored presets with this list? Those that could not be read are "
                                 "then lost.\nIf you keep the stored presets, this change is not stored in the "
                                 "model."),
                           _("Presets"), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION | wxCENTRE);
    // No is the default button, so a stray Enter keeps the stored presets.
    question.SetYesNoLabels(_("&Replace"), _("&Keep Stored Presets"));
    return question.ShowModal() == wxID_YES;
}

// ------------------------------------------------------------- views ----

std::shared_ptr<ViewPreset> PresetsPanel::CurrentView(const std::string& name) const {
    // With no renderer, the view is built from a default ViewerCamera rather than refused.
    const ViewerCamera camera = Camera().value_or(ViewerCamera{});
    // Only the camera's eye, direction and field of view and the host's eye height are taken;
    // every other field gets zero or false.
    return std::make_shared<ViewPreset>(name, camera.eye, QuaternionFromDirection(camera.viewDirection),
                                        camera.fieldOfView, 0, host_.EyeHeight(), false, 0.0, 0.0, 0.0, 0.0f, 0);
}

void PresetsPanel::AddView() {
    // Adding a view is refused while a path is recorded.
    if (Recording()) return;
    const auto answer = AskViewPresetName(this, model_, _("View"), false);
    if (!answer) return;
    model_.Append(CurrentView(answer->name));
    Changed({model_.Count() - 1});
}

void PresetsPanel::InsertNewView() {
    if (Recording()) return;
    const auto answer = AskViewPresetName(this, model_, _("View"), false);
    if (!answer) return;
    const Selection selection = Selected();
    // The new view goes after the first selected item, or at the top when nothing is selected. For
    // example, a selection of {3, 5} inserts at 4 and then selects 4.
    const std::size_t at = selection.empty() ? 0 : selection.front() + 1;
    model_.Insert(at, CurrentView(answer->name));
    Changed({at});
}

void PresetsPanel::UpdateView() {
    const Selection selection = Selected();
    if (selection.empty()) return;
    // Only the first selected item is updated. A preset that is not a ViewPreset, or is one whose
    // type is not View, is left as it is.
    const auto old = std::dynamic_pointer_cast<ViewPreset>(model_.At(selection.front()));
    if (!old || old->type != PresetType::View) return;
    const ViewerCamera camera = Camera().value_or(ViewerCamera{});
    // A new preset takes the old one's place rather than being edited. It keeps the name and every
    // stored field, and only eye, direction and field of view come from the camera.
    model_.Presets()[selection.front()] = std::make_shared<ViewPreset>(
        old->name, camera.eye, QuaternionFromDirection(camera.viewDirection), camera.fieldOfView, old->extraViewInt,
        old->eyeHeight, old->recordSun, old->dateTime, old->latitude, old->longitude, old->extraFloat, old->extraInt);
    Changed(selection);
}

// -------------------------------------------------------- animations ----

void PresetsPanel::AddAnimation(bool tour) {
    // The model checks the selection and gives either the views to use or a message already
    // translated through Translated.
    const PresetListModel::KeyViews keys = model_.CollectKeyViews(Selected(), tour, Translated);
    if (!keys.message.empty()) {
        ShowErrorMessage(this, wxString::FromUTF8(keys.message));
        return;
    }
    std::shared_ptr<CameraKeyAnimationPreset> animation;
    if (tour) {
        const auto answer = AskViewPresetName(this, model_, _("Path"), false);
        if (!answer) return;
        animation = std::make_shared<TourAnimationPreset>(keys.views, answer->name, 0, 0, 0, 0, 1.0f, 1.0f, 2.0f, 2.0f);
    } else {
        const auto answer = AskAnimationPresetName(this, model_, _("Path"));
        if (!answer) return;
        animation = std::make_shared<CameraKeyAnimationPreset>(keys.views, answer->cameraSpeed, answer->name, 0, 0, 0,
                                                               0, 1.0f, 1.0f);
    }
    // Only a camera slow beyond any use takes that long; the model would not keep it.
    if (!KeyframeTimesProblem(animation->keyframes).empty()) {
        // The limit shown is kMaxKeyframeTime in whole days: its seconds divided by 86400 and
        // truncated by the int cast.
        ShowErrorMessage(this, wxString::Format(_("The animation would last longer than the %d days a model keeps; "
                                                "choose a faster camera speed."),
                                              static_cast<int>(kMaxKeyframeTime / 86400.0)));
        return;
    }
    model_.Append(std::move(animation));
    Changed({model_.Count() - 1});
}

void PresetsPanel::SetRecordBitmap(bool on) {
    const wxBitmap& bitmap = on ? recordOnBitmap_ : recordBitmap_;
    // Realize makes the toolbar redraw the changed tool; it runs even when the chosen bitmap did
    // not load.
    if (bitmap.IsOk()) m_toolBar->SetToolNormalBitmap(kToolRecordPath, bitmap);
    m_toolBar->Realize();
}

void PresetsPanel::RecordCameraPath() {
    // One tool toggles recording: the first press starts from the current camera, and the second
    // stops and asks for a name.
    if (!Recording()) {
        const auto camera = Camera();
        // Without a renderer there is no camera, so recording does not start and the tool's bitmap
        // stays off.
        if (!camera) return;
        recorder_.Start(*camera, SteadySeconds());
        SetRecordBitmap(true);
        return;
    }
    // Full is asked before Stop ends the recording.
    const bool full = recorder_.Full();
    std::shared_ptr<CameraAnimationPreset> path = recorder_.Stop();
    SetRecordBitmap(false);
    if (full)
        ShowOkMessage(this, wxString::Format(_("The recording holds the most keyframes a camera path may have "
                                               "(%u); the camera's moves after that were not recorded."),
                                             kMaxKeyframes));
    const auto answer = AskViewPresetName(this, model_, _("Path"), true);
    // Cancelling the name drops the recording; when Stop gives no path, nothing is appended
    // either.
    if (!answer || !path) return;
    NameRecordedPath(*path, answer->name, answer->recordSun);
    model_.Append(std::move(path));
    Changed({model_.Count() - 1});
}

void PresetsPanel::RecordCameraSample() {
    if (!Recording()) return;
    // A sample is taken only while recording and while a camera can be read, stamped with the
    // steady clock.
    if (const auto camera = Camera()) recorder_.RecordCameraSample(*camera, SteadySeconds());
}

void PresetsPanel::ImportCameraPath() {
    wxConfigBase* config = wxConfigBase::Get();
    // The last import folder is remembered in the wx config under its own key. Only the folder of
    // the chosen file, with its volume, is written back.
    const wxString folder = config->Read("/Dirs/ImportSkp", wxEmptyString);
    wxFileDialog dialog(this, _("Choose a file to import"), folder, wxEmptyString,
                        _("Pathmire camera path files (*.csv)|*.csv||"), wxFD_OPEN | wxFD_FILE_MUST_EXIST,
                        wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK) return;
    config->Write("/Dirs/ImportSkp", wxFileName(dialog.GetPath()).GetPath(wxPATH_GET_VOLUME));
    ImportCameraPathFile(dialog.GetPath());
}

void PresetsPanel::ImportCameraPathFile(const wxString& path) {
    const auto camera = Camera();
    CameraPathRead read = ReadCameraPathFile(std::filesystem::path(path.utf8_string()),
                                             camera ? camera->fieldOfView : 1.0f);
    // A read error is shown but does not end the import by itself. The keyframe count decides: a
    // read that yields only one keyframe still cannot make a path.
    if (read.error) ShowErrorMessage(this, wxString::FromUTF8(CameraPathMessage(*read.error, Translated)));
    if (read.keyframes.size() < 2) {
        ShowErrorMessage(this, wxGetTranslation(kTooFewKeyframesMessage));
        return;
    }
    const auto answer = AskViewPresetName(this, model_, _("Path"), false);
    if (!answer) return;
    model_.Append(MakeImportedPath(std::move(read.keyframes), answer->name));
    Changed({model_.Count() - 1});
}

void PresetsPanel::GenerateMovie() {
    const Selection selection = Selected();
    // Acts only with exactly one item selected, and only when that item is a camera animation.
    if (selection.size() != 1) return;
    const auto animation = std::dynamic_pointer_cast<CameraAnimationPreset>(model_.At(selection.front()));
    if (!animation || !host_.Renderer()) return;
    // A playing preset ends first; from the first question on the renderer is the
    // movie's, and a model the host sends meanwhile waits for the movie's end.
    host_.EndPlayback();
    JobLease lease = host_.LeaseRenderer(RendererJob::Movie);
    // Without a lease the runner refused and has told the user; nothing has changed yet, so there
    // is nothing to undo.
    if (!lease) return;

    // moviePresets_ is passed so the dialog can keep the values accepted earlier in this run.
    MovieCreationDialog settingsDialog(this, moviePresets_);
    if (settingsDialog.ShowModal() != wxID_OK) return;
    wxString filter;
    MovieSettings settings;
    float cameraSpeed = 0.0f;
    int antialiasLevel = 0;
    if (!settingsDialog.GetSettings(filter, settings, cameraSpeed, antialiasLevel)) return;

    wxConfigBase* config = wxConfigBase::Get();
    const wxString folder = config->Read("/Dirs/GenerateMovie", wxEmptyString);
    wxString fileName = host_.ModelName();
    // The model's name is proposed as the file name, or "Movie" when the model has none.
    if (fileName.empty()) fileName = "Movie";
    wxFileDialog fileDialog(this, _("Generate a movie file"), folder, fileName, filter,
                            wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (fileDialog.ShowModal() != wxID_OK) return;
    const wxString path = fileDialog.GetPath();

    // The renderer is asked for again after the modal dialogs rather than using the earlier check.
    RaytraceImpl* renderer = host_.Renderer();
    if (!renderer) return;
    const bool linked = host_.CameraLinked();
    // Camera linking is off while the movie is made. The old state comes back when Begin fails or
    // when the job ends.
    host_.SetCameraLinked(false);
    playback_.EndRuns();
    auto target = std::make_shared<RaytraceMovieTarget>(*renderer);
    auto runHost = std::make_shared<WxMovieRunHost>(this);
    // Told once the renderer and the windows are back.
    runHost->reportError = [this](const wxString& text) { host_.TellAfterJob({JobMessage::Kind::Error, text}); };
    auto creator = std::make_shared<MovieCreator>();
    // The keyframes are copied: the list may drop the preset while the movie is made.
    if (!creator->Begin(std::filesystem::path(std::string(path.fn_str())), settings, cameraSpeed,
                        animation->keyframes, animation->recordSun, antialiasLevel, *target, *runHost)) {
        host_.SetCameraLinked(linked);
        return;
    }
    // The end callback captures target, keeping the shared RaytraceMovieTarget alive as long as
    // the callback is. The movie folder is remembered only once the job ends.
    Job job = MakeMovieJob(creator, runHost, [this, target, linked, path](const MovieRunEnd&) {
        wxConfigBase::Get()->Write("/Dirs/GenerateMovie", wxFileName(path).GetPath(wxPATH_GET_VOLUME));
        host_.SetCameraLinked(linked);
    });
    // The lease taken before the dialogs is handed to the job.
    host_.StartJob(std::move(lease), std::move(job));
}

// -------------------------------------------------------- list edits ----

void PresetsPanel::MoveUp() {
    const Selection selection = Selected();
    // The same tool states that enable the toolbar guard the command, so a keyboard or test call
    // cannot do what the disabled tool would not. MoveUp returns the selection that Changed then
    // selects.
    if (!model_.ToolStates(selection, Recording()).moveUp) return;
    Changed(model_.MoveUp(selection));
}

void PresetsPanel::MoveDown() {
    const Selection selection = Selected();
    if (!model_.ToolStates(selection, Recording()).moveDown) return;
    Changed(model_.MoveDown(selection));
}

void PresetsPanel::DeleteSelected() {
    const Selection selection = Selected();
    // Imported views stay: they belong to the host's scenes.
    if (!model_.ToolStates(selection, Recording()).deleteItems) return;
    // Playback ends before a preset it may be running from is deleted.
    playback_.EndRuns();
    model_.Delete(selection);
    // Nothing is selected after a delete.
    Changed({});
}

void PresetsPanel::Explode() {
    const Selection selection = Selected();
    if (selection.empty()) return;
    // Explode returns a count; for zero, the list is neither redrawn nor stored.
    if (model_.Explode(selection.front()) == 0) return;
    Changed({selection.front()});
}

void PresetsPanel::ImportScenes() {
    if (Recording()) return;
    // The user works on while the host answers; a recording begun meanwhile keeps the list as it is.
    const unsigned asked = ++scenesAsks_;
    host_.AskScenes([this, asked](std::optional<std::vector<SceneRecord>> scenes) {
        if (asked != scenesAsks_ || Recording()) return;
        if (scenes) {
            model_.ImportScenes(*scenes, host_.EyeHeight());
        } else {
            // No answer, or a list refused as too long or malformed.
            ShowErrorMessage(this, wxString::Format(_("The host did not hand over its scenes (at most %u are taken); "
                                                    "nothing was imported."),
                                                  static_cast<unsigned>(SceneList::kMaxScenes)));
        }
        // Runs on failure too, so the list is redrawn and stored with the current selection either
        // way.
        Changed(Selected());
    });
}

bool PresetsPanel::RenameItem(long item, const wxString& label) {
    // Indexes outside the model and empty labels are refused without a message; a duplicate name
    // shows an error.
    if (item < 0 || static_cast<std::size_t>(item) >= model_.Count()) return false;
    if (label.empty()) return false;
    if (!model_.Rename(static_cast<std::size_t>(item), label.utf8_string())) {
        ShowErrorMessage(this, _("Specified name already exists."));
        return false;
    }
    // Only this item's text is set, from the model's name, so the selection stays and the control
    // shows exactly what was stored.
    m_listCtrl->SetItemText(item, wxString::FromUTF8(model_.At(static_cast<std::size_t>(item))->name));
    m_listCtrl->SetColumnWidth(0, wxLIST_AUTOSIZE);
    Store();
    return true;
}

void PresetsPanel::ActivateSelected() {
    const Selection selection = Selected();
    if (selection.empty() || !host_.Renderer()) return;
    // A newer preset ends the one playing.
    host_.EndPlayback();
    // Only the first selected preset is played.
    std::shared_ptr<PresetRun> run = StartPreset(model_.At(selection.front()), playback_);
    // The host follows the sky's moment whatever the preset did to it.
    auto tellHost = [this] {
        if (!host_.CameraLinked()) return;
        if (const auto camera = Camera())
            host_.PostDatetime(HostDateTimeFromJulianDay(camera->julianDate, camera->longitude));
    };
    // When StartPreset gives no run, no job is started and the host is told at once.
    if (!run) {
        tellHost();
        return;
    }
    Job job;
    job.step = [run] { return run->Step(); };
    // Cancel ends the panel's runs; finish tells the host the sky's time and returns an empty
    // message.
    job.cancel = [this] { playback_.EndRuns(); };
    job.finish = [tellHost](const JobEnd&) {
        tellHost();
        return JobMessage{};
    };
    // When the host refuses the job, the run StartPreset began is ended here.
    if (!host_.StartJob(RendererJob::Playback, std::move(job))) playback_.EndRuns();
}

// ------------------------------------------------------------ events ----

void PresetsPanel::OnClose(wxCloseEvent&) {
    // Closing only hides the panel; the frame then refreshes its Presets toggle.
    Hide();
    host_.UpdateFrameUI();
}

void PresetsPanel::OnEndLabelEdit(wxListEvent& event) {
    // The list shows what the model holds: the control's own change is always vetoed.
    event.Veto();
    if (event.IsEditCancelled()) return;
    RenameItem(event.GetIndex(), event.GetLabel());
}

void PresetsPanel::OnActivatePreset(wxListEvent&) { ActivateSelected(); }

void PresetsPanel::OnKeyDown(wxListEvent& event) {
    // The Delete key deletes the selection; any other key goes on to the control.
    if (event.GetKeyCode() == WXK_DELETE)
        DeleteSelected();
    else
        event.Skip();
}

void PresetsPanel::OnTool(wxCommandEvent& event) {
    switch (event.GetId()) {
    case kToolAddView: AddView(); break;
    case kToolKeyAnimation: AddAnimation(false); break;
    case kToolTourAnimation: AddAnimation(true); break;
    case kToolRecordPath: RecordCameraPath(); break;
    case kToolGenerateMovie: GenerateMovie(); break;
    case kToolMoveUp: MoveUp(); break;
    case kToolMoveDown: MoveDown(); break;
    case kToolDelete: DeleteSelected(); break;
    case kToolImportScenes: ImportScenes(); break;
    case kToolImportPath: ImportCameraPath(); break;
    default: event.Skip();
    }
}

void PresetsPanel::OnUpdateTool(wxUpdateUIEvent& event) {
    // States are computed once per update event. Record, import-path and any other id fall to the
    // default and stay enabled.
    const PresetToolStates s = ToolStates();
    switch (event.GetId()) {
    case kToolAddView: event.Enable(s.addView); break;
    case kToolKeyAnimation:
    case kToolTourAnimation: event.Enable(s.addAnimation); break;
    case kToolGenerateMovie: event.Enable(s.generateMovie); break;
    case kToolMoveUp: event.Enable(s.moveUp); break;
    case kToolMoveDown: event.Enable(s.moveDown); break;
    case kToolDelete: event.Enable(s.deleteItems); break;
    case kToolImportScenes: event.Enable(s.importScenes); break;
    default: event.Enable(true);
    }
}

wxMenu& PresetsPanel::ContextMenu() {
    // The menu is built once on first use, and its enable states are set from the current
    // selection each time it is asked for.
    if (!contextMenu_) {
        contextMenu_ = std::make_unique<wxMenu>();
        contextMenu_->Append(kMenuExplode, _("&Explode"));
        contextMenu_->Append(kMenuUpdateView, _("&Update View"));
        contextMenu_->Append(kMenuInsertView, _("Insert New View"));
        contextMenu_->AppendSeparator();
        // Delete reuses the toolbar's id, and RunMenuCommand sends it to DeleteSelected.
        contextMenu_->Append(kToolDelete, _("&Delete"));
    }
    const PresetToolStates s = ToolStates();
    contextMenu_->Enable(kMenuExplode, s.explode);
    contextMenu_->Enable(kMenuUpdateView, s.updateView);
    contextMenu_->Enable(kMenuInsertView, s.insertView);
    contextMenu_->Enable(kToolDelete, s.deleteItems);
    return *contextMenu_;
}

void PresetsPanel::RunMenuCommand(int id) {
    // Each command is checked against the states again before it runs; Delete checks them inside
    // DeleteSelected.
    const PresetToolStates s = ToolStates();
    switch (id) {
    case kMenuExplode: if (s.explode) Explode(); break;
    case kMenuUpdateView: if (s.updateView) UpdateView(); break;
    case kMenuInsertView: if (s.insertView) InsertNewView(); break;
    case kToolDelete: DeleteSelected(); break;
    default: break;
    }
}

void PresetsPanel::OnContextMenu(wxContextMenuEvent& event) {
    wxPoint at = event.GetPosition();
    // A keyboard-opened menu comes with wxDefaultPosition, which is kept so the popup appears at
    // the default place. A mouse position is turned from screen to list coordinates.
    at = at == wxDefaultPosition ? wxDefaultPosition : m_listCtrl->ScreenToClient(at);
    const int id = ModalLoops::PopupMenu(*m_listCtrl, ContextMenu(), at);
    // wxID_NONE means the menu was dismissed without a choice.
    if (id != wxID_NONE) RunMenuCommand(id);
}

}  // namespace vl
