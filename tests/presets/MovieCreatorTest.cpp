// The movie run: how many frames an animation gives, which are rendered and which
// repeated, Cancel and Escape, failures, and what the user is told of a run that
// did not end whole; with a counting fake renderer and, at the end, with the real
// one; in the viewer's windows (WxMovieRunHost).

#include "presets/MovieCreator.h"
#include "presets/StoppedMovieFiles.h"

#include "common/CameraOrientation.h"
#include "platform/media/MovieEncoder.h"
#include "presets/CameraAnimationPreset.h"
#include "presets/RaytraceMovieTarget.h"
#include "renderer/RaytraceImpl.h"
#include "tests/platform/media/MovieFileReader.h"
#include "tests/presets/PlaybackFakes.h"
#include "tests/viewer/WxTestEnvironment.h"
#include "viewer/JobRunner.h"
#include "viewer/ProgressCancelDialog.h"
#include "viewer/WxMovieRunHost.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Last: FreeImage.h defines names that wx takes for a Windows build.
#include "tests/renderer/SceneTestUtil.h"

namespace vl {
namespace {

using namespace std::chrono_literals;

// Counts what the run asks of the renderer; every render gives a picture of its own.
class CountingRenderer : public MovieRenderTarget {
public:
    int width = 320;
    int height = 240;
    int antialias = 1;
    int maxSide = 4096;
    std::vector<std::uint8_t> image;

    std::atomic<int> renders{0};
    std::vector<bool> previews;
    std::vector<CameraSnapshot> cameras;
    std::vector<double> sunDates;
    std::vector<std::array<int, 3>> resizes;
    // Called on the worker after each render with the number of renders so far.
    std::function<void(int)> afterRender;
    // The render of that number is not finished (a stop cut it short).
    int unfinishedRender = 0;
    // The render of that number lasts until StopFrame (a slow frame); duringRender
    // runs on the worker as it begins.
    int slowRender = 0;
    std::function<void()> duringRender;
    std::atomic<bool> frameStopped{false};
    bool slowRenderStopped = false;

    CountingRenderer() { Allocate(); }
    int ImageWidth() const override { return width; }
    int ImageHeight() const override { return height; }
    bool Resize(int w, int h, int level) override {
        resizes.push_back({w, h, level});
        if (w > maxSide || h > maxSide) return false;
        width = w, height = h, antialias = level;
        Allocate();
        return true;
    }
    void SetSunDate(double julianDate) override { sunDates.push_back(julianDate); }
    bool RenderFrame(const CameraSnapshot& c, bool preview) override {
        previews.push_back(preview);
        cameras.push_back(c);
        const int n = ++renders;
        if (n == unfinishedRender) return false;
        if (n == slowRender) {
            if (duringRender) duringRender();
            for (int i = 0; i < 20000 && !frameStopped; ++i) std::this_thread::sleep_for(1ms);
            slowRenderStopped = frameStopped;
            return false;
        }
        for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 3 + n * 40);
        if (afterRender) afterRender(n);
        return true;
    }
    void StopFrame() override { frameStopped = true; }
    const std::uint8_t* OutputImage() const override { return image.data(); }

private:
    void Allocate() { image.assign(static_cast<std::size_t>(MovieEncoder::FramePitch(width)) * height, 0); }
};

CameraKeyframe Key(double time, float x, double date = 2451545.0) {
    CameraKeyframe key;
    key.time = time;
    key.position = Eigen::Vector3f(x, 0, 0);
    key.orientation = QuaternionFromDirection(Eigen::Vector3f(1, 0, 0));
    key.dateTime = date;
    return key;
}

class MovieFolder {
public:
    MovieFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vl_movie_run_XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~MovieFolder() { std::filesystem::remove_all(path_); }
    std::filesystem::path operator/(const char* name) const { return path_ / name; }
    // The names of the files in it, sorted.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path path_;
};

// Frames of one grey, bottom-up B, G, R rows at the frame pitch.
void WriteGrey(MovieEncoder& encoder, int width, int height, int frames, std::uint8_t grey) {
    const std::vector<std::uint8_t> image(static_cast<std::size_t>(MovieEncoder::FramePitch(width)) * height, grey);
    for (int i = 0; i < frames; ++i) {
        std::uint8_t endOfStream = 0;
        encoder.WriteFrame(image.data(), width, height, endOfStream, false);
    }
}

// Every picture of the movie is about that grey.
bool AllGrey(const test::MovieFileContents& movie, int grey) {
    for (std::size_t i = 0; i < movie.pictures.size(); ++i)
        for (const auto& [x, y] : {std::pair{2, 2}, {movie.width / 2, movie.height / 2}})
            for (int c = 0; c < 3; ++c)
                if (std::abs(movie.Pixel(i, x, y)[c] - grey) > 12) return false;
    return true;
}

// Stopped runs' files handed over with their encoders' look-ahead, finished apart:
// waited for without a limit each holds every frame written; given no time, each
// still plays, with the frames that reached it. Nothing is left pending.
TEST(StoppedMovieFilesTest, FilesFinishApartAndPlayWithinTheirLimit) {
    MovieFolder folder;
    const int pitch = MovieEncoder::FramePitch(96);
    for (const bool limited : {false, true}) {
        const auto path = folder / (limited ? "limited.mp4" : "whole.mp4");
        auto encoder = std::make_unique<MovieEncoder>();
        ASSERT_TRUE(encoder->Open(path, 96, 64, MovieContainer::Mp4, MovieCodec::H264, 500, 30.0, true, 77, nullptr));
        // More than x264's look-ahead: some frames have reached the file before the limit.
        for (int i = 0; i < 120; ++i) {
            std::vector<std::uint8_t> image(static_cast<std::size_t>(pitch) * 64, static_cast<std::uint8_t>(i * 6));
            std::uint8_t endOfStream = 0;
            encoder->WriteFrame(image.data(), 96, 64, endOfStream, false);
        }
        MovieRunEnd end;
        end.path = path;
        StoppedMovieFiles::Finish(std::move(encoder), end);
        StoppedMovieFiles::FinishAll(limited ? std::chrono::steady_clock::now()
                                             : std::chrono::steady_clock::time_point::max());
        EXPECT_EQ(StoppedMovieFiles::Pending(), 0u);
        const auto movie = test::ReadMovieFile(path);
        EXPECT_EQ(movie.error, "") << path;
        if (!limited) {
            EXPECT_EQ(movie.pictures.size(), 120u);
        } else {
            EXPECT_GT(movie.pictures.size(), 0u) << "the frames encoded before the limit";
        }
    }
}

// A stopped run's file being finished apart, and at once a new movie to the same
// name, in each format: the name holds the new movie alone and whole, never mixed
// with the stopped one nor replaced by it. The stopped one ends as its message
// says: under the name, if it was finished before the new movie began; else beside
// it, under the name the message gives, whole. No temporary file stays. The new
// movie begins as the stopped one is handed over, or (which makes the stopped one
// give way for certain) before.
TEST(StoppedMovieFilesTest, ANewMovieToTheSameNameIsKeptApartFromTheStoppedOne) {
    struct Format {
        const char* file;
        MovieContainer container;
        MovieCodec codec;
    } const formats[] = {
        {"movie.mp4", MovieContainer::Mp4, MovieCodec::H264},
        {"mpeg4.mp4", MovieContainer::Mp4, MovieCodec::Mpeg4Visual},
        {"movie.ts", MovieContainer::Mpeg2Transport, MovieCodec::Mpeg2Video},
        {"movie.mpg", MovieContainer::Mpeg2Program, MovieCodec::Mpeg2Video},
        {"movie.avi", MovieContainer::Avi, MovieCodec::SystemCodec},
    };
    std::mutex lock;
    std::vector<MovieRunEnd> told;
    StoppedMovieFiles::SetReporter([&](const MovieRunEnd& end) {
        std::lock_guard guard(lock);
        told.push_back(end);
    });
    for (const Format& format : formats) {
        for (const bool newFirst : {false, true}) {
            SCOPED_TRACE(std::string(format.file) + (newFirst ? ", the new movie begun first" : ""));
            MovieFolder folder;
            const auto path = folder / format.file;
            const auto open = [&](MovieEncoder& encoder) {
                ASSERT_TRUE(encoder.Open(path, 96, 64, format.container, format.codec, 800, 30.0, true, 77, nullptr))
                    << encoder.Error();
            };
            auto stopped = std::make_unique<MovieEncoder>();
            open(*stopped);
            WriteGrey(*stopped, 96, 64, 90, 40);
            MovieRunEnd end;
            end.path = path;
            end.framesWritten = 90;
            end.frameCount = 300;
            end.stoppedEarly = true;
            end.finished = true;
            MovieEncoder next;
            if (newFirst) open(next);
            StoppedMovieFiles::Finish(std::move(stopped), end);
            if (!newFirst) open(next);
            WriteGrey(next, 96, 64, 10, 200);
            ASSERT_TRUE(next.Close()) << next.Error();
            EXPECT_EQ(next.FinalPath(), path);
            StoppedMovieFiles::FinishAll(std::chrono::steady_clock::time_point::max());

            const auto movie = test::ReadMovieFile(path);
            EXPECT_EQ(movie.error, "");
            EXPECT_EQ(movie.pictures.size(), 10u) << "the new movie's frames, and no others";
            EXPECT_TRUE(AllGrey(movie, 200)) << "the new movie's pictures alone";
            std::vector<MovieRunEnd> reports;
            {
                std::lock_guard guard(lock);
                reports.swap(told);
            }
            if (newFirst) {
                EXPECT_EQ(reports.size(), 1u) << "the stopped one gave way";
            }
            if (reports.empty()) {
                // Finished under the name before the new movie began, which then replaced it.
                EXPECT_EQ(folder.Files(), std::vector<std::string>{format.file});
                continue;
            }
            ASSERT_EQ(reports.size(), 1u);
            const MovieRunEnd& report = reports.front();
            EXPECT_FALSE(report.failure.has_value());
            ASSERT_FALSE(report.keptAs.empty());
            EXPECT_EQ(report.keptAs.parent_path(), path.parent_path());
            const JobMessage message = MovieEndMessage(report);
            EXPECT_TRUE(message.text.Contains(wxString(report.keptAs.string()))) << message.text;
            EXPECT_TRUE(message.text.Contains("first 90 of 300 frames (3.0 of 10.0 seconds)")) << message.text;
            const auto kept = test::ReadMovieFile(report.keptAs);
            EXPECT_EQ(kept.error, "");
            EXPECT_EQ(kept.pictures.size(), 90u) << "the stopped movie whole";
            EXPECT_TRUE(AllGrey(kept, 40));
            std::vector<std::string> files{format.file, report.keptAs.filename()};
            std::sort(files.begin(), files.end());
            EXPECT_EQ(folder.Files(), files) << "no temporary file stays";
        }
    }
    StoppedMovieFiles::SetReporter(nullptr);
}

// The frames of an animation through EncodeFrames into a small H.264 file.
struct EncodedRun {
    std::int64_t written = 0;
    int renders = 0;
    std::size_t decoded = 0;
};

EncodedRun Encode(const std::vector<CameraKeyframe>& keys, double frameRate, float speed,
                  CountingRenderer& renderer, bool recordSun = false, const std::atomic<bool>* escape = nullptr) {
    MovieFolder folder;
    renderer.Resize(64, 48, 0);
    MovieEncoder encoder;
    EXPECT_TRUE(encoder.Open(folder / "run.mp4", 64, 48, MovieContainer::Mp4, MovieCodec::H264, 500, frameRate,
                             true, 77, nullptr));
    MovieJob job;
    job.keyframes = &keys;
    job.recordSun = recordSun;
    job.frameInterval = 1.0 / frameRate;
    job.cameraSpeed = speed;
    job.renderer = &renderer;
    job.encoder = &encoder;
    job.preview = true;
    job.stopRequested = escape;
    EncodedRun run;
    run.written = MovieCreator::EncodeFrames(job);
    run.renders = renderer.renders;
    EXPECT_TRUE(encoder.Close()) << encoder.Error();
    run.decoded = test::ReadMovieFile(folder / "run.mp4").pictures.size();
    return run;
}

TEST(MovieRunFramesTest, FrameCounts) {
    struct Case {
        const char* name;
        std::vector<CameraKeyframe> keys;
        float speed;
        std::int64_t frames;
    } const cases[] = {
        {"0 s to 10 s", {Key(0, 0), Key(10, 100)}, 1.0f, 300},
        {"twice as fast", {Key(0, 0), Key(10, 100)}, 2.0f, 150},
        {"a single keyframe", {Key(0, 0)}, 1.0f, 0},
        {"no keyframes", {}, 1.0f, 0},
        {"last keyframe at 0.02 s", {Key(0, 0), Key(0.02, 1)}, 1.0f, 1},
        {"first keyframe after 0", {Key(0.5, 0), Key(1.0, 10)}, 1.0f, 30},
        // Not a whole number of steps: the frame at 10 s still comes before the last keyframe.
        {"0 s to 10.01 s", {Key(0, 0), Key(10.01, 100)}, 1.0f, 301},
        // 4.1 / (1/30) rounds to 122.99...: 122 x (1/30) still comes before 4.1.
        {"0 s to 4.1 s", {Key(0, 0), Key(4.1, 41)}, 1.0f, 123},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingRenderer renderer;
        const EncodedRun run = Encode(c.keys, 30.0, c.speed, renderer);
        EXPECT_EQ(run.written, c.frames);
        EXPECT_EQ(run.decoded, std::size_t(c.frames));
        // What the progress window counts to.
        if (!c.keys.empty()) {
            EXPECT_EQ(MovieCreator::FrameCount(c.keys.back().time, 1.0 / 30.0 * c.speed), c.frames);
        }
    }
}

TEST(MovieRunFramesTest, RestingSpansRenderOnceAndRepeat) {
    // Still from 0 s to 1 s, then moving until 2 s; the sun's date follows rendered frames only.
    const std::vector<CameraKeyframe> keys{Key(0, 0, 2451545.0), Key(1, 0, 2451545.0), Key(2, 10, 2451545.5)};
    CountingRenderer renderer;
    const EncodedRun run = Encode(keys, 30.0, 1.0f, renderer, true);
    EXPECT_EQ(run.written, 60);
    EXPECT_EQ(run.decoded, 60u);
    // One render for the still second; the first sample of the move is the same pose again.
    EXPECT_EQ(run.renders, 30);
    ASSERT_EQ(renderer.sunDates.size(), 30u);
    EXPECT_EQ(renderer.sunDates[0], 2451545.0);
    // Linear in the Julian day: no jump at noon.
    for (std::size_t i = 2; i < renderer.sunDates.size(); ++i) EXPECT_GT(renderer.sunDates[i], renderer.sunDates[i - 1]);
    EXPECT_LT(renderer.sunDates.back(), 2451545.5);
    for (bool preview : renderer.previews) EXPECT_TRUE(preview);
}

// Sparse keyframes that turn in yaw and pitch at once: a frame of the movie is the
// camera playback shows at the same moment, level as playback keeps it.
TEST(MovieRunFramesTest, FramesAreThePlayedCamera) {
    const struct {
        double time;
        float yaw, pitch;
        float x;
    } turns[] = {{0.0, 0.0f, 0.0f, 0.0f}, {1.0, 1.4f, 0.7f, 30.0f}, {2.5, -0.6f, -0.5f, 10.0f}};
    std::vector<CameraKeyframe> keys;
    for (const auto& turn : turns) {
        CameraKeyframe key = Key(turn.time, turn.x);
        key.orientation = QuaternionFromYawPitch(turn.yaw, turn.pitch);
        key.fieldOfView = 0.6f + float(turn.time) * 0.1f;
        keys.push_back(key);
    }
    // Steps of 1/8 s keep the playback clock's sums exact.
    constexpr double kFrameRate = 8.0;
    CountingRenderer movie;
    const EncodedRun run = Encode(keys, kFrameRate, 1.0f, movie);
    ASSERT_EQ(run.written, 20);
    ASSERT_EQ(movie.cameras.size(), 20u);

    // Playback on a clock that moves one movie frame per step.
    test::FakeHost host;
    test::FakeRenderer played(host);
    host.renderer = &played;
    host.yieldSeconds = 1.0 / kFrameRate;
    CameraAnimationPreset path("p", 0, 0, 0, 0);
    path.keyframes = keys;
    test::Play(path, host);
    // Keyframe 0 as it is; the sample at 0 s, taken before the clock is first read;
    // then one sample a step from 0 s on; then the last keyframe.
    ASSERT_EQ(played.requests.size(), movie.cameras.size() + 3);

    for (std::size_t i = 0; i < movie.cameras.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const CameraSnapshot& frame = movie.cameras[i];
        const test::RenderRequest& sample = played.requests[i + 2];
        const Eigen::Vector3f eye(frame.eye[0], frame.eye[1], frame.eye[2]);
        const Eigen::Vector3f view(frame.viewDirection[0], frame.viewDirection[1], frame.viewDirection[2]);
        const Eigen::Vector3f up(frame.up[0], frame.up[1], frame.up[2]);
        EXPECT_LT((eye - sample.eye).norm(), 1e-4f);
        EXPECT_LT((view - sample.view).norm(), 1e-5f);
        EXPECT_LT((up - sample.up).norm(), 1e-5f);
        EXPECT_NEAR(frame.fieldOfView, sample.fieldOfView, 1e-6f);
        // Level: the up vector stays in the vertical plane of the view.
        EXPECT_NEAR(up.dot(view.cross(Eigen::Vector3f::UnitZ()).normalized()), 0.0f, 1e-5f);
    }
}

TEST(MovieRunFramesTest, HugeFrameCountStaysCancellable) {
    std::atomic<bool> escape{false};
    CountingRenderer renderer;
    // Every frame is the first again: one render, then repeats until Escape.
    renderer.afterRender = [&](int) { escape = true; };
    // A camera speed far below the dialog's display precision: billions of frames.
    const EncodedRun run = Encode({Key(0, 0), Key(10, 100)}, 30.0, 1e-9f, renderer, false, &escape);
    EXPECT_EQ(run.written, 1);
    EXPECT_EQ(run.decoded, 1u);
}

TEST(MovieRunFramesTest, ProgressTexts) {
    const wxString format = "Encoding  %lld/%lld frames (%.1f%%)";
    EXPECT_EQ(MovieProgressText(format, 15, 300), "Encoding  15/300 frames (5.0%)");
    EXPECT_EQ(MovieProgressText(format, 0, 0), "Encoding  0/0 frames (100.0%)");
    EXPECT_EQ(MovieProgressText(format, 5, 300000000000LL), "Encoding  5/300000000000 frames (0.0%)");
    EXPECT_EQ(MovieProgressPercent(15, 300), 5);
    EXPECT_EQ(MovieProgressPercent(299, 300), 99);
    EXPECT_EQ(MovieProgressPercent(0, 0), 100);
    EXPECT_EQ(MovieProgressPercent(400, 300), 100);
}

// A run as the viewer's job, with the runner's progress window, on a frame of its own.
class MovieCreatorTest : public ::testing::Test {
protected:
    MovieCreatorTest()
        : frame_(new wxFrame(nullptr, wxID_ANY, "Vellicor")),
          runner_(std::make_unique<JobRunner>(
              frame_, kept_,
              JobRunner::Hooks{nullptr, [this](RendererJob, bool, const JobMessage& message) { told_ = message; }})),
          host_(std::make_shared<WxMovieRunHost>(frame_)),
          creator_(std::make_shared<MovieCreator>()) {
        frame_->Show();
        host_->reportError = [this](const wxString& message) { errors_.push_back(message); };
        host_->chooseAviCompressor = [](void*, AviCompressorChoice&) { return false; };
        settings_ = MovieExportPresetDefaults()[5];
        settings_.width = 64;
        settings_.height = 48;
        settings_.preview = 1;
    }
    ~MovieCreatorTest() override {
        runner_.reset();
        frame_->Destroy();
    }

    // Begin here, the frames on the runner's worker, End in the job's finish; how
    // the run ended, none when it did not begin.
    std::optional<MovieRunEnd> Run(const std::filesystem::path& path,
                                   std::vector<CameraKeyframe> keys = {Key(0, 0), Key(1, 10)}) {
        if (!creator_->Begin(path, settings_, 1.0f, keys, false, 2, renderer_, *host_)) return std::nullopt;
        std::optional<MovieRunEnd> ended;
        EXPECT_EQ(runner_->Start(RendererJob::Movie,
                                 MakeMovieJob(creator_, host_, [&](const MovieRunEnd& end) { ended = end; })),
                  JobRunner::Refusal::None);
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (!ended && std::chrono::steady_clock::now() < until) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->Yield(true);
            std::this_thread::sleep_for(2ms);
        }
        EXPECT_FALSE(runner_->Busy());
        EXPECT_TRUE(ended.has_value());
        return ended;
    }

    // The run resized the renderer to the movie's size once and left the rest to its caller.
    void ExpectOnlyTheMoviesSize() { EXPECT_EQ(renderer_.resizes, (std::vector<std::array<int, 3>>{{64, 48, 2}})); }

    // From the worker: has the GUI thread do something to the progress window and
    // waits until it is done.
    void OnProgressWindow(std::function<void(ProgressCancelDialog&)> action) {
        std::atomic<bool> done{false};
        wxTheApp->CallAfter([&] {
            action(runner_->Progress());
            done = true;
        });
        for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(done);
    }

    // A stopped run's file once it is finished apart.
    static test::MovieFileContents ReadStoppedMovie(const std::filesystem::path& path) {
        StoppedMovieFiles::FinishAll(std::chrono::steady_clock::time_point::max());
        EXPECT_EQ(StoppedMovieFiles::Pending(), 0u);
        return test::ReadMovieFile(path);
    }

    // From the worker: Escape in the progress window.
    void PressEscape() {
        OnProgressWindow([](ProgressCancelDialog& progress) {
            wxKeyEvent key(wxEVT_KEY_DOWN);
            key.m_keyCode = WXK_ESCAPE;
            key.SetEventObject(&progress);
            progress.GetEventHandler()->ProcessEvent(key);
        });
    }

    wxFrame* frame_;
    RendererJobs kept_;
    std::unique_ptr<JobRunner> runner_;
    std::shared_ptr<WxMovieRunHost> host_;
    std::shared_ptr<MovieCreator> creator_;
    CountingRenderer renderer_;
    MovieSettings settings_;
    std::vector<wxString> errors_;
    JobMessage told_;
    MovieFolder folder_;
};

TEST_F(MovieCreatorTest, AWholeRunTellsNothing) {
    const auto path = folder_ / "whole.mp4";
    const auto end = Run(path);
    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(end->finished);
    EXPECT_FALSE(end->stoppedEarly);
    EXPECT_EQ(end->framesWritten, 30);
    EXPECT_TRUE(errors_.empty());
    EXPECT_EQ(told_.kind, JobMessage::Kind::None);
    EXPECT_EQ(renderer_.renders, 30);
    ExpectOnlyTheMoviesSize();
    const auto movie = test::ReadMovieFile(path);
    EXPECT_EQ(movie.width, 64);
    EXPECT_EQ(movie.pictures.size(), 30u);
    EXPECT_FALSE(runner_->Progress().IsShown()) << "the progress window is gone";
    EXPECT_EQ(runner_->Progress().Text(), "Encoding  30/30 frames (100.0%)") << "it counted every frame";
}

// Each way a run ends early after its fifth frame: the file plays with the five
// frames made, and the user is told what it holds.
TEST_F(MovieCreatorTest, ARunStoppedEarlyKeepsItsFramesAndSaysSo) {
    const struct {
        const char* name;
        std::function<void()> stop;
    } ways[] = {
        {"Cancel",
         [this] {
             OnProgressWindow([](ProgressCancelDialog& progress) {
                 auto* cancel = dynamic_cast<wxButton*>(wxWindow::FindWindowByLabel("Cancel", &progress));
                 ASSERT_NE(cancel, nullptr);
                 wxCommandEvent click(wxEVT_BUTTON, cancel->GetId());
                 click.SetEventObject(cancel);
                 cancel->GetEventHandler()->ProcessEvent(click);
                 EXPECT_TRUE(progress.Running()) << "the window stays until the run has ended";
                 // The worker's progress text has crossed over: four written, the fifth under way.
                 EXPECT_TRUE(progress.Text().StartsWith("Encoding  4/30 frames")) << progress.Text();
             });
         }},
        {"Escape", [this] { PressEscape(); }},
        // The viewer closes in the middle.
        {"a stop request", [this] { creator_->RequestStop(); }},
        // A frame cut short is not taken as the next picture: the movie ends before it.
        {"the sixth frame not finished", [] {}},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        renderer_.renders = 0;
        renderer_.unfinishedRender = way.name == std::string("the sixth frame not finished") ? 6 : 0;
        renderer_.afterRender = [&way](int n) {
            if (n == 5) way.stop();
        };
        const auto path = folder_ / "stopped.mp4";
        const auto end = Run(path);
        ASSERT_TRUE(end.has_value());
        EXPECT_TRUE(end->finished);
        EXPECT_TRUE(end->stoppedEarly);
        EXPECT_EQ(end->framesWritten, 5);
        const auto movie = ReadStoppedMovie(path);
        EXPECT_EQ(movie.error, "");
        EXPECT_EQ(movie.pictures.size(), 5u);
        EXPECT_EQ(told_.kind, JobMessage::Kind::Notice);
        EXPECT_TRUE(told_.text.Contains(wxString(path.string()))) << told_.text;
        EXPECT_TRUE(told_.text.Contains("first 5 of 30 frames (0.2 of 1.0 seconds)")) << told_.text;
        told_ = {};
    }
}

// A cancel in the middle of a frame that takes long stops that frame: the run ends
// at once, and the file plays with the frames before it.
TEST_F(MovieCreatorTest, CancelStopsTheFrameUnderWay) {
    renderer_.slowRender = 4;
    renderer_.duringRender = [this] { PressEscape(); };
    const auto path = folder_ / "stopped-in-a-frame.mp4";
    const auto end = Run(path);
    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(renderer_.slowRenderStopped) << "the frame under way was stopped, not waited for";
    EXPECT_EQ(renderer_.renders, 4);
    EXPECT_EQ(end->framesWritten, 3);
    const auto movie = ReadStoppedMovie(path);
    EXPECT_EQ(movie.error, "");
    EXPECT_EQ(movie.pictures.size(), 3u);
}

// Stopped before its first frame: no file is left under the chosen name, and the user hears so.
TEST_F(MovieCreatorTest, ARunStoppedBeforeItsFirstFrameLeavesNoFile) {
    renderer_.unfinishedRender = 1;
    const auto path = folder_ / "nothing.mp4";
    const auto end = Run(path);
    ASSERT_TRUE(end.has_value());
    EXPECT_FALSE(end->finished);
    EXPECT_EQ(end->framesWritten, 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(told_.kind, JobMessage::Kind::Notice);
    EXPECT_TRUE(told_.text.Contains("not made")) << told_.text;
}

TEST_F(MovieCreatorTest, FailuresToBeginAreReported) {
    const auto missing = folder_ / "no/such/folder/movie.mp4";
    EXPECT_FALSE(Run(missing).has_value());
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_TRUE(errors_[0].Contains(missing.string())) << errors_[0];
    EXPECT_TRUE(errors_[0].Contains("the file cannot be created")) << errors_[0];
    EXPECT_EQ(renderer_.renders, 0);
}

TEST_F(MovieCreatorTest, CancelledCompressorChoiceEndsQuietly) {
    settings_ = MovieExportPresetDefaults()[3];
    settings_.width = 64;
    settings_.height = 48;
    EXPECT_FALSE(Run(folder_ / "movie.avi").has_value());
    EXPECT_TRUE(errors_.empty());
    EXPECT_EQ(renderer_.renders, 0);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "movie.avi"));
}

TEST_F(MovieCreatorTest, SizeBeyondMemoryIsReported) {
    renderer_.maxSide = 32;
    EXPECT_FALSE(Run(folder_ / "big.mp4").has_value());
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_TRUE(errors_[0].Contains("64 x 48")) << errors_[0];
    EXPECT_EQ(renderer_.renders, 0);
}

// The real renderer: a pane in front of the camera, which moves sideways over two seconds.
TEST_F(MovieCreatorTest, RealRendererMakesAMovieOfTheScene) {
    RaytraceImpl renderer;
    const int material = test::AddPlainMaterial(renderer.scene);
    test::AddPaneAtX(renderer.scene, 5.0f, 1.5f, test::Word(material, material));
    ASSERT_TRUE(renderer.Resize(96, 72, 1));
    renderer.FinishScene(nullptr);
    const float eye[3] = {0, 0, 0}, view[3] = {1, 0, 0}, up[3] = {0, 0, 1}, pivot[3] = {0, 0, 0};
    ASSERT_TRUE(renderer.RequestRender(eye, view, up, 1.0f, pivot, RenderMode::Quick, 1));
    ASSERT_TRUE(renderer.idleEvent.WaitFor(20s));

    RaytraceMovieTarget target(renderer);
    std::vector<CameraKeyframe> keys{Key(0, 0), Key(2, 0)};
    keys[1].position = Eigen::Vector3f(0, 0.5f, 0);
    const auto path = folder_ / "scene.mp4";
    settings_.width = 80;
    settings_.height = 60;
    ASSERT_TRUE(creator_->CreateMovie(path, settings_, 1.0f, keys, false, 0, target, *host_));
    EXPECT_TRUE(errors_.empty());
    renderer.StopRendering();
    ASSERT_TRUE(renderer.idleEvent.WaitFor(20s));
    renderer.Shutdown();

    const auto movie = test::ReadMovieFile(path);
    ASSERT_EQ(movie.error, "");
    EXPECT_EQ(movie.width, 80);
    EXPECT_EQ(movie.height, 60);
    ASSERT_EQ(movie.pictures.size(), 60u);
    for (std::size_t i : {std::size_t(0), std::size_t(59)}) {
        // The pane fills the middle; the background shows in the corners.
        const std::uint8_t* middle = movie.Pixel(i, 40, 30);
        const std::uint8_t* corner = movie.Pixel(i, 1, 1);
        const int difference = std::abs(middle[0] - corner[0]) + std::abs(middle[1] - corner[1]) +
                               std::abs(middle[2] - corner[2]);
        EXPECT_GT(difference, 30) << "picture " << i;
    }
    // The camera moved: the last picture is not the first.
    EXPECT_GT(test::MeanDifference(movie.pictures[0], movie.pictures[59]), 1.0);
}

// A cancel can come between the run's own look at it and the next frame's request:
// that frame is not rendered either, not even a slow one, until the next run.
TEST_F(MovieCreatorTest, AStopBeforeAFramesRequestEndsThatFrame) {
    RaytraceImpl renderer;
    const int material = test::AddPlainMaterial(renderer.scene);
    test::AddPaneAtX(renderer.scene, 5.0f, 1.5f, test::Word(material, material));
    renderer.FinishScene(nullptr);
    RaytraceMovieTarget target(renderer);
    ASSERT_TRUE(target.Resize(640, 480, 2));
    const float eye[3] = {0, 0, 0}, view[3] = {1, 0, 0}, up[3] = {0, 0, 1}, pivot[3] = {0, 0, 0};
    const CameraSnapshot camera = MakeCameraSnapshot(eye, view, up, 1.0f, pivot);
    const std::uint64_t finished = renderer.LastFinishedFrame();

    target.StopFrame();
    EXPECT_FALSE(target.RenderFrame(camera, false));
    EXPECT_FALSE(target.RenderFrame(camera, false));
    EXPECT_EQ(renderer.LastFinishedFrame(), finished);

    ASSERT_TRUE(target.Resize(32, 24, 0));
    EXPECT_TRUE(target.RenderFrame(camera, true));
    EXPECT_GT(renderer.LastFinishedFrame(), finished);
    renderer.Shutdown();
}

}  // namespace
}  // namespace vl
