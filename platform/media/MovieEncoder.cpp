/*
 * Writes a movie from bottom-up BGR24 frames through FFmpeg. Open validates the request, claims
 * the target path with MovieTargets, and builds either a kit encoder (MP4, MPEG-2 program or
 * transport) or an AVI one, asking the chooser for AVI. OpenCodec and OpenFile then set up colour
 * conversion, a temporary ReplacingFile and the file header. WriteFrame converts each frame on the
 * caller's thread and hands a copy to a compressor thread through a two-frame queue, while
 * uncompressed AVI frames are written directly. Close drains the queue and the encoder, writes the
 * trailer and names the file; failures go through Fail or Release, which free everything and drop
 * the claim.
 */
#include "platform/media/MovieEncoder.h"

#include "platform/fs/ReplacingFile.h"
#include "platform/media/MovieFrameRate.h"
#include "platform/media/MovieTargets.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <system_error>

namespace vl {

namespace {

// This is the largest width or height Open accepts, checked before any FFmpeg object exists.
constexpr int kMaxSide = 16384;
// It sets both gop_size and keyint_min, so H.264 key frames come every 15 frames.
constexpr int kH264KeyFrameInterval = 15;
// Largest MPEG-2 video buffer (main profile, high level), in bits.
constexpr int kMpeg2MaxBufferBits = 9781248;
// Converted frames waiting for the compressor: enough to cover a frame that renders
// faster than the one before it, few enough to hold little memory.
constexpr std::size_t kQueuedFrames = 2;

// Turns an FFmpeg error code into its message text; the zeroed buffer keeps the result terminated.
std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Maps each container to its FFmpeg muxer; MPEG-2 program streams use the "vob" muxer. A value
// outside the enum gives null, which Open reports as an unknown container.
const char* MuxerName(MovieContainer container) {
    switch (container) {
        case MovieContainer::Mp4: return "mp4";
        case MovieContainer::Mpeg2Program: return "vob";
        case MovieContainer::Mpeg2Transport: return "mpegts";
        case MovieContainer::Avi: return "avi";
    }
    return nullptr;
}

// SystemCodec and values outside the enum give null, which OpenKit reports as an unknown codec. A
// null for one of the three named codecs is reported as "not installed" instead.
const AVCodec* KitEncoder(MovieCodec codec) {
    switch (codec) {
        case MovieCodec::Mpeg4Visual: return avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        case MovieCodec::H264: return avcodec_find_encoder_by_name("libx264");
        case MovieCodec::Mpeg2Video: return avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
        case MovieCodec::SystemCodec: break;
    }
    return nullptr;
}

// Maps the H.264 profile_idc values 66, 77 and 100 to the profile names libx264 takes; OpenKit
// rejects any other value.
const char* H264ProfileName(int profileIdc) {
    switch (profileIdc) {
        case 66: return "baseline";
        case 77: return "main";
        case 100: return "high";
    }
    return nullptr;
}

// Lowers FFmpeg's log level to errors once per process, however many encoders are constructed.
void QuietLibraries() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

}  // namespace

// Holds the FFmpeg state of one movie from Open until Release, so a null media_ means nothing is
// open.
struct MovieEncoder::Media {
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    AVCodecContext* codec = nullptr;  // null for uncompressed AVI frames
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    int width = 0;
    int height = 0;
    // Bytes per row of the caller's image, from FramePitch; uncompressed packets copy pitch *
    // height bytes.
    int pitch = 0;
    // Set only at the end of OpenFile, and IsOpen tests it, so a half-built encoder never accepts
    // frames.
    bool headerWritten = false;
    // True once m.frame holds a converted picture, which a repeated frame may then reuse.
    bool frameConverted = false;
    // Frame n is stamped (n + ptsOffset) in frameTimeBase units.
    int ptsOffset = 0;
    AVRational frameTimeBase{1, 1};

    // The compressor runs on a thread of its own, so that it works on one frame while
    // the caller renders the next. Frames wait in `queue` (references to converted
    // pictures); the thread alone sends them and writes the packets until Close.
    std::thread compressor;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<AVFrame*> queue;  // guarded by lock
    bool closing = false;        // guarded by lock
    std::string writeError;      // guarded by lock; the first failure

    // Only the first failure is kept. Both the caller's thread and the compressor thread report
    // here, hence the lock.
    void Note(const std::string& reason) {
        std::lock_guard guard(lock);
        if (writeError.empty()) writeError = reason;
    }
    std::string Error() {
        std::lock_guard guard(lock);
        return writeError;
    }
};

MovieEncoder::MovieEncoder(AviCompressorChooser chooser) : chooser_(std::move(chooser)) { QuietLibraries(); }

MovieEncoder::~MovieEncoder() { Release(); }

bool MovieEncoder::IsOpen() const { return media_ && media_->headerWritten; }

// Records the reason and frees everything, so after a failed Open a new Open can start from
// scratch.
void MovieEncoder::Fail(std::string reason) {
    error_ = std::move(reason);
    // The temporary file goes with the rest: the target keeps what it held.
    Release();
}

// Does nothing once released, so the destructor can call it again. The compressor thread is joined
// first because it uses the codec, format and queue freed below.
void MovieEncoder::Release() {
    if (!media_) return;
    Media& m = *media_;
    StopCompressor();
    for (AVFrame* queued : m.queue) av_frame_free(&queued);
    m.queue.clear();
    sws_freeContext(m.scaler);
    av_frame_free(&m.frame);
    av_packet_free(&m.packet);
    avcodec_free_context(&m.codec);
    if (m.format) {
        // The output is closed here only if pb was opened and the muxer does not manage its own
        // output (AVFMT_NOFILE).
        if (m.format->pb && !(m.format->oformat->flags & AVFMT_NOFILE)) avio_closep(&m.format->pb);
        avformat_free_context(m.format);
    }
    media_.reset();
    file_.reset();  // a temporary file that took no name is removed
    // Close sets claim_ to 0 after handing the file to MovieTargets::Finish, so a claim still held
    // here belongs to a movie that failed or was discarded.
    if (claim_ != 0) MovieTargets::Drop(claim_, path_);
    claim_ = 0;
}

// Clears the error and sets the deadline to now, so the compressor drops its queued frames instead
// of encoding them before Release joins it.
void MovieEncoder::Discard() {
    error_.clear();
    // The frames still queued are not encoded for a file that goes.
    FinishBy(std::chrono::steady_clock::now());
    Release();
}

// Size, frame rate and container are checked before anything is allocated, so those failures leave
// only error_ set. Every later failure goes through Fail, which releases the claim and media
// again.
bool MovieEncoder::Open(const std::filesystem::path& path, int width, int height, MovieContainer container,
                        MovieCodec codec, int bitRateKbps, double frameRate, bool mpeg2Vbr, int h264Profile,
                        void* ownerWindow) {
    error_.clear();
    if (media_) {
        error_ = "the encoder is already open";
        return false;
    }
    path_ = path;
    finalPath_.clear();
    frameCounter_ = 0;
    framesInFile_ = 0;
    // Each Open starts without a deadline; FinishBy can only lower it from here.
    finishBy_ = kNoLimit;
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        error_ = "the frame size " + std::to_string(width) + " x " + std::to_string(height) + " is not supported";
        return false;
    }
    // NaN and infinities are rejected along with rates outside 0.01 to 1000 frames per second.
    if (!std::isfinite(frameRate) || frameRate < 0.01 || frameRate > 1000.0) {
        error_ = "the frame rate is not supported";
        return false;
    }
    if (!MuxerName(container)) {
        error_ = "unknown container " + std::to_string(static_cast<int>(container));
        return false;
    }
    media_ = std::make_unique<Media>();
    // From now on a movie that began before and ends later gives way to this one.
    claim_ = MovieTargets::Begin(path_);
    media_->width = width;
    media_->height = height;
    media_->pitch = FramePitch(width);
    // AVI takes a separate path: its compressor comes from the chooser, not from the codec
    // argument.
    if (container == MovieContainer::Avi) return OpenAvi(width, height, frameRate, ownerWindow);
    return OpenKit(width, height, container, codec, bitRateKbps, frameRate, mpeg2Vbr, h264Profile);
}

bool MovieEncoder::OpenKit(int width, int height, MovieContainer container, MovieCodec codec, int bitRateKbps,
                           double frameRate, bool mpeg2Vbr, int h264Profile) {
    Media& m = *media_;
    const AVCodec* encoder = KitEncoder(codec);
    if (!encoder) {
        Fail(codec == MovieCodec::H264 || codec == MovieCodec::Mpeg4Visual || codec == MovieCodec::Mpeg2Video
                 ? "the encoder for this codec is not installed"
                 : "unknown codec " + std::to_string(static_cast<int>(codec)));
        return false;
    }
    // Bit rates from 1 to 1,000,000 kbit/s are accepted.
    if (bitRateKbps < 1 || bitRateKbps > 1000000) {
        Fail("the bit rate " + std::to_string(bitRateKbps) + " kbit/s is not supported");
        return false;
    }
    const char* profile = nullptr;
    // Only H.264 needs a profile. The assignment inside the test keeps the name for av_opt_set
    // below.
    if (codec == MovieCodec::H264 && !(profile = H264ProfileName(h264Profile))) {
        Fail("unknown H.264 profile " + std::to_string(h264Profile));
        return false;
    }
    FrameRateFraction fraction;
    // The codec decides which rate fractions it can write, and the fraction sets both the time
    // base and the frame rate.
    if (!MovieFrameRateFraction(codec, frameRate, fraction)) {
        Fail("the codec cannot write " + std::to_string(frameRate) + " frames per second");
        return false;
    }
    int result = avformat_alloc_output_context2(&m.format, nullptr, MuxerName(container), path_.c_str());
    if (result < 0 || !m.format) {
        Fail("the container cannot be made: " + AvError(result));
        return false;
    }
    m.stream = avformat_new_stream(m.format, nullptr);
    m.codec = avcodec_alloc_context3(encoder);
    m.frame = av_frame_alloc();
    m.packet = av_packet_alloc();
    if (!m.stream || !m.codec || !m.frame || !m.packet) {
        Fail("out of memory");
        return false;
    }
    // A fraction of 25 frames over 1 second gives time_base 1/25, so each frame's pts advances by
    // exactly one.
    const AVRational rate{fraction.frames, fraction.seconds};
    AVCodecContext& c = *m.codec;
    c.width = width;
    c.height = height;
    // Every kit encoder is fed YUV 4:2:0; the scaler built in OpenCodec converts the BGR24 frames
    // into it.
    c.pix_fmt = AV_PIX_FMT_YUV420P;
    c.time_base = av_inv_q(rate);
    c.framerate = rate;
    c.bit_rate = static_cast<std::int64_t>(bitRateKbps) * 1000;
    c.thread_count = 1;
    if (codec == MovieCodec::H264) {
        c.gop_size = kH264KeyFrameInterval;
        c.keyint_min = kH264KeyFrameInterval;
        av_opt_set(c.priv_data, "profile", profile, 0);
        // Key frames exactly every interval: no extra ones at scene cuts.
        av_opt_set(c.priv_data, "x264-params", "scenecut=0", 0);
    } else if (codec == MovieCodec::Mpeg2Video && !mpeg2Vbr) {
        // Constant bit rate MPEG-2: the minimum and maximum rates equal the target. The buffer is
        // the rate capped at the limit, so 8000 kbit/s gives 8,000,000 bits and 15000 kbit/s is
        // capped to 9,781,248.
        c.rc_min_rate = c.bit_rate;
        c.rc_max_rate = c.bit_rate;
        c.rc_buffer_size = static_cast<int>(std::min<std::int64_t>(c.bit_rate, kMpeg2MaxBufferBits));
    }
    // Muxers flagged AVFMT_GLOBALHEADER take the codec headers once in the stream's extradata.
    if (m.format->oformat->flags & AVFMT_GLOBALHEADER) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Frame n starts at (n + 1) / frame rate.
    m.ptsOffset = 1;
    // WriteFrame stamps frames in frameTimeBase, which here equals the codec's time base.
    m.frameTimeBase = c.time_base;
    m.stream->time_base = c.time_base;
    m.stream->avg_frame_rate = rate;
    return OpenCodec(encoder, "encoder");
}

// Without a chooser the default choice, uncompressed "DIB ", stands. A chooser that returns false
// ends the Open through Fail.
bool MovieEncoder::OpenAvi(int width, int height, double frameRate, void* ownerWindow) {
    Media& m = *media_;
    AviCompressorChoice choice;
    if (chooser_ && !chooser_(ownerWindow, choice)) {
        Fail("no compressor was chosen");
        return false;
    }
    const AviCompressor* compressor = FindAviCompressor(choice.fourcc);
    if (!compressor) {
        Fail("the compressor \"" + choice.fourcc + "\" is not available");
        return false;
    }
    // The stream's rate over scale 100: 29.97 frames per second is 2997 / 100.
    const int rate = static_cast<int>(frameRate * 100.0);
    // The time base is the inverse of that: 25 frames per second gives rate 2500 and time base
    // 100/2500, one frame per pts step. AVI frames start at pts 0.
    m.frameTimeBase = AVRational{100, rate};
    m.ptsOffset = 0;
    int result = avformat_alloc_output_context2(&m.format, nullptr, "avi", path_.c_str());
    if (result < 0 || !m.format) {
        Fail("the container cannot be made: " + AvError(result));
        return false;
    }
    m.stream = avformat_new_stream(m.format, nullptr);
    m.packet = av_packet_alloc();
    if (!m.stream || !m.packet) {
        Fail("out of memory");
        return false;
    }
    m.stream->time_base = m.frameTimeBase;
    m.stream->avg_frame_rate = AVRational{rate, 100};
    // An empty encoder name means "DIB ". Frames are stored as they come, with no codec, frame or
    // scaler, so WriteFrame writes them itself.
    if (compressor->encoder.empty()) {
        // The frames' own bytes: bottom-up rows padded to 4 bytes, as a DIB holds them.
        AVCodecParameters& p = *m.stream->codecpar;
        p.codec_type = AVMEDIA_TYPE_VIDEO;
        p.codec_id = AV_CODEC_ID_RAWVIDEO;
        p.codec_tag = 0;
        p.format = AV_PIX_FMT_BGR24;
        p.bits_per_coded_sample = 24;
        p.width = width;
        p.height = height;
        return OpenFile();
    }
    const AVCodec* encoder = avcodec_find_encoder_by_name(compressor->encoder.c_str());
    // A missing encoder and a failed allocation both leave m.codec null; the error message tells
    // the two apart.
    m.codec = encoder ? avcodec_alloc_context3(encoder) : nullptr;
    m.frame = av_frame_alloc();
    if (!m.codec || !m.frame) {
        Fail(encoder ? "out of memory" : "the compressor \"" + choice.fourcc + "\" is not installed");
        return false;
    }
    AVCodecContext& c = *m.codec;
    c.width = width;
    c.height = height;
    // Picks the encoder's pixel format closest to BGR24; an encoder that lists no formats gets YUV
    // 4:2:0.
    c.pix_fmt = encoder->pix_fmts ? avcodec_find_best_pix_fmt_of_list(encoder->pix_fmts, AV_PIX_FMT_BGR24, 0, nullptr)
                                  : AV_PIX_FMT_YUV420P;
    c.time_base = m.frameTimeBase;
    c.framerate = m.stream->avg_frame_rate;
    c.thread_count = 1;
    // AVI has no time stamps of its own: frames leave the compressor in order.
    c.max_b_frames = 0;
    if (choice.keyFrameEvery > 0) c.gop_size = choice.keyFrameEvery;
    // A data rate overrides quality. For example, 300 KB/s becomes 300 * 8000 = 2,400,000 bits per
    // second.
    if (choice.dataRateKBytes > 0) {
        c.bit_rate = static_cast<std::int64_t>(choice.dataRateKBytes) * 8000;
    } else if (choice.quality >= 0 && choice.quality <= 100) {
        // libx264 gets a constant rate factor scaled from quality: 100 gives 0, 75 gives 12.75,
        // and 0 gives 51.
        if (compressor->encoder == "libx264") {
            av_opt_set_double(c.priv_data, "crf", 51.0 * (100 - choice.quality) / 100.0, 0);
        } else {
            // Quantiser 2 (best) .. 31 (smallest).
            c.flags |= AV_CODEC_FLAG_QSCALE;
            // Quality 100 gives quantiser 2, 75 gives 2 + 25 * 29 / 100 = 9 in integer arithmetic,
            // and 0 gives 31. FF_QP2LAMBDA converts the quantiser into lambda units.
            c.global_quality = FF_QP2LAMBDA * (2 + (100 - choice.quality) * 29 / 100);
        }
    }
    if (compressor->encoder == "libx264") av_opt_set(c.priv_data, "x264-params", "bframes=0", 0);
    if (m.format->oformat->flags & AVFMT_GLOBALHEADER) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return OpenCodec(encoder, "compressor");
}

// Shared tail of both compressed paths. It opens the codec, copies its settings into the stream,
// allocates the conversion frame in the codec's pixel format and builds a same-size BGR24 scaler,
// then calls OpenFile. what names the part in error messages.
bool MovieEncoder::OpenCodec(const AVCodec* encoder, const char* what) {
    Media& m = *media_;
    int result = avcodec_open2(m.codec, encoder, nullptr);
    if (result < 0) {
        Fail(std::string("the ") + encoder->long_name + " " + what + " refused the settings: " + AvError(result));
        return false;
    }
    // This must follow avcodec_open2, because the stream takes whatever the opened codec filled
    // in, extradata included.
    if ((result = avcodec_parameters_from_context(m.stream->codecpar, m.codec)) < 0) {
        Fail("the stream cannot be described: " + AvError(result));
        return false;
    }
    m.frame->format = m.codec->pix_fmt;
    m.frame->width = m.width;
    m.frame->height = m.height;
    if ((result = av_frame_get_buffer(m.frame, 0)) < 0) {
        Fail("out of memory for a frame: " + AvError(result));
        return false;
    }
    m.scaler = sws_getContext(m.width, m.height, AV_PIX_FMT_BGR24, m.width, m.height, m.codec->pix_fmt, SWS_BILINEAR,
                              nullptr, nullptr, nullptr);
    if (!m.scaler) {
        Fail("the colour conversion cannot be set up");
        return false;
    }
    return OpenFile();
}

// Every open path ends here, with or without a codec.
bool MovieEncoder::OpenFile() {
    Media& m = *media_;
    int result = 0;
    // Muxers flagged AVFMT_NOFILE do their own output, so they get no temporary file.
    if (!(m.format->oformat->flags & AVFMT_NOFILE)) {
        // Written apart and named at Close; the suffix keeps the kind of file.
        const std::string suffix = path_.extension().empty() ? ".tmp" : path_.extension().string();
        // With the suffix rule above, "movie.mp4" writes to a temporary ".mp4" file, and a path
        // without an extension gets ".tmp".
        file_ = std::make_unique<platform::ReplacingFile>(path_, suffix);
        if (!file_->Ok()) {
            Fail("the file cannot be created: " + file_->Reason());
            return false;
        }
        if ((result = avio_open(&m.format->pb, file_->TemporaryPath().c_str(), AVIO_FLAG_WRITE)) < 0) {
            Fail("the file cannot be created: " + AvError(result));
            return false;
        }
    }
    AVDictionary* options = nullptr;
    // Uncompressed AVI rows stay bottom-up, as the frames arrive.
    if (m.format->oformat == av_guess_format("avi", nullptr, nullptr)) av_dict_set(&options, "flipped_raw_rgb", "1", 0);
    result = avformat_write_header(m.format, &options);
    av_dict_free(&options);
    if (result < 0) {
        Fail("the file header cannot be written: " + AvError(result));
        return false;
    }
    // Only compressed movies start a compressor thread; uncompressed frames are written on the
    // caller's thread.
    if (m.codec) {
        try {
            m.compressor = std::thread(&MovieEncoder::CompressFrames, this);
        } catch (const std::system_error&) {
            Fail("no thread for the encoder could be started");
            return false;
        }
    }
    // Set last, so IsOpen becomes true only after every step above has succeeded.
    m.headerWritten = true;
    return true;
}

// Takes one bottom-up BGR24 frame of the movie's size. Failures are noted for Close rather than
// returned, and they leave frameCounter_ unchanged. A frame skipped for the deadline still
// advances it, so later frames keep their own times.
void MovieEncoder::WriteFrame(const std::uint8_t* image, int width, int height, std::uint8_t& endOfStream,
                              bool repeat) {
    endOfStream = 0;
    if (!IsOpen()) return;
    Media& m = *media_;
    if (!image || width != m.width || height != m.height) {
        m.Note("a frame did not have the movie's size");
        return;
    }
    int result = 0;
    // With ptsOffset 1 (kit codecs) frame 0 gets pts 1; AVI frames start at pts 0.
    const std::int64_t pts = frameCounter_ + m.ptsOffset;
    if (!m.codec) {
        if ((result = av_new_packet(m.packet, m.pitch * m.height)) < 0) {
            m.Note("a frame could not be written: " + AvError(result));
            return;
        }
        // The whole padded image, pitch * height bytes, becomes one key-frame packet of duration
        // 1.
        std::memcpy(m.packet->data, image, static_cast<std::size_t>(m.pitch) * m.height);
        m.packet->pts = m.packet->dts = pts;
        m.packet->duration = 1;
        m.packet->flags |= AV_PKT_FLAG_KEY;
        m.packet->stream_index = m.stream->index;
        av_packet_rescale_ts(m.packet, m.frameTimeBase, m.stream->time_base);
        if ((result = av_interleaved_write_frame(m.format, m.packet)) < 0) {
            m.Note("a frame could not be written: " + AvError(result));
            return;
        }
        ++frameCounter_;
        ++framesInFile_;
        return;
    }
    // Past the limit, frames are left out rather than waited for.
    if (OutOfTime()) {
        ++frameCounter_;
        return;
    }
    // A repeat skips conversion only if a converted picture already exists, so the first frame is
    // always converted.
    if (!repeat || !m.frameConverted) {
        // Read bottom-up rows from the last one back, so the picture arrives top first.
        const std::uint8_t* top[1] = {image + static_cast<std::ptrdiff_t>(m.pitch) * (m.height - 1)};
        const int stride[1] = {-m.pitch};
        sws_scale(m.scaler, top, stride, 0, m.height, m.frame->data, m.frame->linesize);
        m.frameConverted = true;
    }
    // The compressor gets a picture of its own: no buffer is shared between the threads.
    AVFrame* queued = av_frame_alloc();
    if (queued) {
        queued->format = m.frame->format;
        queued->width = m.width;
        queued->height = m.height;
    }
    // Any failure frees the partly made copy. If av_frame_alloc itself failed, result is still 0.
    if (!queued || (result = av_frame_get_buffer(queued, 0)) < 0 || (result = av_frame_copy(queued, m.frame)) < 0) {
        av_frame_free(&queued);
        m.Note("out of memory for a frame: " + AvError(result));
        return;
    }
    queued->pts = pts;
    {
        std::unique_lock guard(m.lock);
        // Blocks while two frames are waiting. The compressor wakes this wait after taking a frame
        // and after dropping late ones.
        m.changed.wait(guard, [&] { return m.queue.size() < kQueuedFrames; });
        m.queue.push_back(queued);
    }
    m.changed.notify_all();
    ++frameCounter_;
}

// Body of the compressor thread. It takes frames in order, sends each to the codec and writes the
// packets that come back. It returns only once closing is set and the queue is empty.
void MovieEncoder::CompressFrames() {
    Media& m = *media_;
    for (;;) {
        AVFrame* frame = nullptr;
        {
            std::unique_lock guard(m.lock);
            m.changed.wait(guard, [&] { return !m.queue.empty() || m.closing; });
            // Past the deadline, every waiting frame is dropped and any WriteFrame blocked on the
            // full queue is woken.
            if (OutOfTime()) {
                for (AVFrame* late : m.queue) av_frame_free(&late);
                m.queue.clear();
                m.changed.notify_all();
            }
            if (m.queue.empty()) {
                if (m.closing) return;
                continue;
            }
            frame = m.queue.front();
            m.queue.pop_front();
        }
        // Wakes a WriteFrame waiting for room. Encoding runs outside the lock, so the caller can
        // queue the next frame meanwhile.
        m.changed.notify_all();
        const int result = avcodec_send_frame(m.codec, frame);
        // The queued copy is freed once sent; a refused frame is noted and the loop goes on.
        av_frame_free(&frame);
        if (result < 0) m.Note("the encoder refused a frame: " + AvError(result));
        else WritePackets(false);
    }
}

// Keeps the earliest deadline ever given. The loop replaces finishBy_ only with a smaller tick
// count, retrying while another thread changes it.
void MovieEncoder::FinishBy(std::chrono::steady_clock::time_point limit) {
    // A compressor waiting for work has none to leave out: it looks when a frame comes.
    const auto ticks = limit.time_since_epoch().count();
    auto current = finishBy_.load();
    while (ticks < current && !finishBy_.compare_exchange_weak(current, ticks)) {
    }
}

// Compares raw steady_clock tick counts with the stored deadline, so every deadline must come from
// steady_clock.
bool MovieEncoder::OutOfTime() const {
    return std::chrono::steady_clock::now().time_since_epoch().count() >= finishBy_.load();
}

// Sets closing under the lock and joins the thread, which first works through the frames still
// queued unless the deadline drops them. Does nothing when no thread is running.
void MovieEncoder::StopCompressor() {
    Media& m = *media_;
    if (!m.compressor.joinable()) return;
    {
        std::lock_guard guard(m.lock);
        m.closing = true;
    }
    m.changed.notify_all();
    m.compressor.join();
}

// Moves every ready packet into the file. Returns true when the codec has no more packets, or when
// time runs out while draining, and false after a noted failure.
bool MovieEncoder::WritePackets(bool draining) {
    Media& m = *media_;
    for (;;) {
        // Each packet drained is a frame encoded now; past the limit the rest stays out.
        if (draining && OutOfTime()) return true;
        int result = avcodec_receive_packet(m.codec, m.packet);
        // EAGAIN means the codec needs more frames; EOF means the flush is complete.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
        if (result < 0) {
            m.Note(std::string(draining ? "the encoder could not finish: " : "a frame could not be encoded: ") +
                   AvError(result));
            return false;
        }
        m.packet->stream_index = m.stream->index;
        // The stream's time base can differ from the codec's once the header is written, so every
        // packet is rescaled.
        av_packet_rescale_ts(m.packet, m.codec->time_base, m.stream->time_base);
        if ((result = av_interleaved_write_frame(m.format, m.packet)) < 0) {
            m.Note("a frame could not be written: " + AvError(result));
            return false;
        }
        ++framesInFile_;
    }
}

// Finishes the movie and returns true only if no failure was noted since Open. The file takes its
// name only through MovieTargets::Finish, and Release frees the rest. An encoder that is not open
// is released and returns false.
bool MovieEncoder::Close() {
    if (!IsOpen()) {
        Release();
        return false;
    }
    Media& m = *media_;
    if (m.codec) {
        // The queued frames first; then what the encoder still holds (look-ahead,
        // reordering) goes into the file too, as far as the time allows (the flush
        // itself encodes a frame).
        StopCompressor();
        // Past the deadline the flush is skipped, and what the encoder still holds stays out of
        // the file.
        const int result = OutOfTime() ? 0 : avcodec_send_frame(m.codec, nullptr);
        if (result < 0) m.Note("the encoder could not finish: " + AvError(result));
        else WritePackets(true);
    }
    // The trailer is written even after earlier failures. Each failure below is noted, but only
    // the first one is kept.
    int result = av_write_trailer(m.format);
    if (result < 0) m.Note("the end of the file could not be written: " + AvError(result));
    if (!(m.format->oformat->flags & AVFMT_NOFILE)) {
        // A failed write (a full disk) shows only in the context's error field.
        avio_flush(m.format->pb);
        if (m.format->pb->error < 0) m.Note("the file could not be written: " + AvError(m.format->pb->error));
        result = avio_closep(&m.format->pb);
        if (result < 0) m.Note("the file could not be closed: " + AvError(result));
    }
    if (file_) {
        // Whole now: it takes its name, or one beside it (MovieTargets).
        if (MovieTargets::Finish(claim_, *file_))
            finalPath_ = file_->CommittedPath();
        else
            m.Note("the file could not be named: " + file_->Reason());
        // Cleared whether or not Finish succeeded, so Release does not call MovieTargets::Drop for
        // this claim.
        claim_ = 0;
    }
    // The first failure noted by either thread becomes the result; the compressor thread has
    // already been joined by this point.
    error_ = m.Error();
    Release();
    return error_.empty();
}

}  // namespace vl
