#pragma once
// Turns the renderer's frames into one movie file, on FFmpeg.
//
// Frames are the renderer's output images: B, G, R bytes, rows (3 x width + 3)
// rounded down to a multiple of 4 apart, row 0 at the bottom. MP4 and MPEG-2
// program/transport streams take MPEG-4 Visual, H.264 (x264) or MPEG-2 video;
// AVI files take the compressor the user picks in the chooser, "DIB " (the frames'
// own bytes, uncompressed) by default.
//
// Use: Open, WriteFrame for every frame in order, Close. Close drains what the
// encoder still holds, so every frame written is in the file; after FinishBy (a
// stopped run's file as the program ends) what is not encoded by then is left out:
// the look-ahead of a large H.264 movie takes seconds to drain. Open releases what
// it made when it fails; Open and Close report failures, with the reason in Error().
//
// The file is written under a temporary name in the target's folder and takes the
// target's name at Close, as captures do: a failed or discarded movie leaves
// whatever held the name as it was, and nothing half written. A movie begun later
// to the same name wins it: an older one that ends after it began (a stopped
// run's, finished apart) is kept beside it, under a name FinalPath() gives
// (MovieTargets.h).
//
// Threads: Open on the GUI thread (the AVI chooser is a modal dialog); WriteFrame,
// then Close, on one thread at a time (the movie run's worker, or the thread that
// finishes a stopped run's file); FinishBy on any thread, even while Close runs. A
// compressed stream is encoded and written on a thread of the encoder's own, up to
// two frames behind WriteFrame, so that the next frame renders meanwhile.

#include "platform/media/AviCompressorChoice.h"
#include "platform/media/MovieFormat.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

struct AVCodec;

namespace vl {

namespace platform {
class ReplacingFile;
}

class MovieEncoder {
public:
    // chooser: asked for the compressor of AVI files; without one they are uncompressed.
    explicit MovieEncoder(AviCompressorChooser chooser = {});
    ~MovieEncoder();
    MovieEncoder(const MovieEncoder&) = delete;
    MovieEncoder& operator=(const MovieEncoder&) = delete;

    // False, with Error() set and nothing left open, when the chooser was cancelled,
    // a value is outside what the codec or container takes, or the file or a
    // stream cannot be made.
    bool Open(const std::filesystem::path& path, int width, int height, MovieContainer container, MovieCodec codec,
              int bitRateKbps, double frameRate, bool mpeg2Vbr, int h264Profile, void* ownerWindow);
    // image: width x height, as above. repeat: the image is the previous frame again.
    // endOfStream is cleared. A frame the encoder refuses is dropped; the first
    // such failure is kept for Close to report.
    void WriteFrame(const std::uint8_t* image, int width, int height, std::uint8_t& endOfStream, bool repeat);
    // Frames not encoded by then are left out: those written later, those queued,
    // and what the encoder holds at Close. The file still plays. The earliest time given counts.
    void FinishBy(std::chrono::steady_clock::time_point limit);
    // Drains the encoder (as far as FinishBy allows), finishes and closes the file,
    // which then takes its name, and releases everything. False when a frame or the
    // end of the file could not be written, or the file not named (Error() tells
    // why); a file that could be named then holds what could be written.
    bool Close();
    // Ends the movie without a file: nothing takes the target's name.
    void Discard();
    // Where Close put the file: the target, or the name beside it that it was kept
    // under; empty when it made none.
    const std::filesystem::path& FinalPath() const { return finalPath_; }

    bool IsOpen() const;
    // Frames given to WriteFrame, and (after Close) frames that reached the file.
    int FramesWritten() const { return frameCounter_; }
    int FramesInFile() const { return framesInFile_; }
    const std::string& Error() const { return error_; }

    // Bytes between rows of a frame of this width.
    static int FramePitch(int width) { return (3 * width + 3) & ~3; }

private:
    struct Media;  // the FFmpeg objects (MovieEncoder.cpp)

    bool OpenKit(int width, int height, MovieContainer container, MovieCodec codec, int bitRateKbps,
                 double frameRate, bool mpeg2Vbr, int h264Profile);
    bool OpenAvi(int width, int height, double frameRate, void* ownerWindow);
    // Opens the encoder media_->codec was set up for ("encoder" or "compressor" in
    // messages), the frame it reads and the conversion into it, then the file.
    bool OpenCodec(const ::AVCodec* encoder, const char* what);
    bool OpenFile();
    // The compressor thread: sends the queued frames, writes their packets.
    void CompressFrames();
    // Lets the compressor finish the queue (as far as FinishBy allows) and waits for it.
    void StopCompressor();
    bool WritePackets(bool draining);
    // FinishBy's time has come.
    bool OutOfTime() const;
    void Fail(std::string reason);
    void Release();

    AviCompressorChooser chooser_;
    std::unique_ptr<Media> media_;
    std::filesystem::path path_;
    std::unique_ptr<platform::ReplacingFile> file_;  // the temporary file, while open
    std::uint64_t claim_ = 0;                        // on path_ (MovieTargets), while open
    std::filesystem::path finalPath_;
    int frameCounter_ = 0;
    std::atomic<int> framesInFile_{0};  // written by the compressor thread too
    // FinishBy's limit (steady clock ticks), apart from media_: it may come while Close releases that.
    static constexpr auto kNoLimit = std::chrono::steady_clock::time_point::max().time_since_epoch().count();
    std::atomic<std::chrono::steady_clock::rep> finishBy_{kNoLimit};
    std::string error_;
};

}  // namespace vl
