// 300 frames of 1280 x 720 (H.264 main, MP4, 3000 kbit/s) through MovieEncoder,
// against the same frames through a bare libavcodec/libavformat loop with the same
// settings. Compare the frames_per_second counters.

#include "platform/media/MovieEncoder.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <filesystem>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// 300 frames make ten passes over the 30 distinct frames built in Frames().
constexpr int kFrames = 300;
constexpr int kBitRateKbps = 3000;

// A camera pan over a textured picture: bottom-up B, G, R rows, as the renderer gives them.
const std::vector<std::vector<std::uint8_t>>& Frames() {
    // The 30 frames are built once on first use, outside any timed loop, and are shared by both
    // benchmarks.
    static const std::vector<std::vector<std::uint8_t>> frames = [] {
        std::vector<std::vector<std::uint8_t>> out;
        // Rows are pitch bytes apart, which may exceed 3 * kWidth, so each buffer is pitch *
        // kHeight bytes and only the first 3 * kWidth bytes of a row are written.
        const int pitch = vl::MovieEncoder::FramePitch(kWidth);
        for (int f = 0; f < 30; ++f) {
            std::vector<std::uint8_t> image(static_cast<std::size_t>(pitch) * kHeight);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    // The picture shifts 6 pixels per frame, which is the pan.
                    const int u = x + f * 6;
                    std::uint8_t* p = &image[static_cast<std::size_t>(y) * pitch + 3 * x];
                    // Blue is a diagonal gradient, green a checker of 16-pixel squares alternating
                    // between 200 and 60, and red a vertical gradient.
                    p[0] = static_cast<std::uint8_t>((u * 3 + y) & 255);
                    p[1] = static_cast<std::uint8_t>(((u / 16 + y / 16) & 1) ? 200 : 60);
                    p[2] = static_cast<std::uint8_t>((y * 2) & 255);
                }
            out.push_back(std::move(image));
        }
        return out;
    }();
    return frames;
}

std::filesystem::path OutputPath(const char* name) { return std::filesystem::temp_directory_path() / name; }

// Each iteration opens a new file, writes all 300 frames and closes it, so the opening and closing
// costs are inside the timed region.
void BM_MovieEncoder(benchmark::State& state) {
    const auto& frames = Frames();
    const auto path = OutputPath("vl_bench_movie_encoder.mp4");
    for (auto _ : state) {
        vl::MovieEncoder encoder;
        if (!encoder.Open(path, kWidth, kHeight, vl::MovieContainer::Mp4, vl::MovieCodec::H264, kBitRateKbps, 30.0,
                          true, 77, nullptr)) {
            state.SkipWithError(encoder.Error().c_str());
            return;
        }
        std::uint8_t endOfStream = 0;
        for (int i = 0; i < kFrames; ++i)
            encoder.WriteFrame(frames[i % frames.size()].data(), kWidth, kHeight, endOfStream, false);
        if (!encoder.Close()) state.SkipWithError(encoder.Error().c_str());
    }
    // kIsRate divides by the elapsed time, so with one iteration 300 frames in 6 s reads 50.
    state.counters["frames_per_second"] = benchmark::Counter(kFrames, benchmark::Counter::kIsRate);
    std::filesystem::remove(path);
}

// Takes every packet the encoder has ready until receive fails. Each packet's times are rescaled
// from the codec's 1/30 to the stream's time base before the muxer interleaves it.
void Drain(AVCodecContext* codec, AVFormatContext* format, AVStream* stream, AVPacket* packet) {
    while (avcodec_receive_packet(codec, packet) == 0) {
        packet->stream_index = stream->index;
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        av_interleaved_write_frame(format, packet);
    }
}

void BM_BareFFmpeg(benchmark::State& state) {
    const auto& frames = Frames();
    const auto path = OutputPath("vl_bench_bare_ffmpeg.mp4");
    av_log_set_level(AV_LOG_ERROR);
    for (auto _ : state) {
        AVFormatContext* format = nullptr;
        avformat_alloc_output_context2(&format, nullptr, "mp4", path.c_str());
        const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
        AVStream* stream = avformat_new_stream(format, nullptr);
        AVCodecContext* codec = avcodec_alloc_context3(x264);
        codec->width = kWidth;
        codec->height = kHeight;
        codec->pix_fmt = AV_PIX_FMT_YUV420P;
        codec->time_base = AVRational{1, 30};
        codec->framerate = AVRational{30, 1};
        codec->bit_rate = kBitRateKbps * 1000;
        // One encoder thread, so this loop has a fixed setup to be compared against.
        codec->thread_count = 1;
        // With both the interval and the minimum at 15 and scene cuts off, key frames fall every
        // 15 frames.
        codec->gop_size = 15;
        codec->keyint_min = 15;
        // MP4 keeps the codec headers in the container rather than in the stream.
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(codec->priv_data, "profile", "main", 0);
        av_opt_set(codec->priv_data, "x264-params", "scenecut=0", 0);
        avcodec_open2(codec, x264, nullptr);
        avcodec_parameters_from_context(stream->codecpar, codec);
        // The muxer may replace this when the header is written, which is why Drain rescales each
        // packet to the stream's actual base.
        stream->time_base = codec->time_base;
        avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (avformat_write_header(format, nullptr) < 0) {
            state.SkipWithError("no header");
            return;
        }
        AVFrame* frame = av_frame_alloc();
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = kWidth;
        frame->height = kHeight;
        av_frame_get_buffer(frame, 0);
        SwsContext* scaler = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGR24, kWidth, kHeight, AV_PIX_FMT_YUV420P,
                                            SWS_BILINEAR, nullptr, nullptr, nullptr);
        AVPacket* packet = av_packet_alloc();
        const int pitch = vl::MovieEncoder::FramePitch(kWidth);
        for (int i = 0; i < kFrames; ++i) {
            av_frame_make_writable(frame);
            // The buffers are stored bottom-up, so scaling starts at the last row and steps
            // backwards with a negative stride, yielding a top-down picture.
            const std::uint8_t* top[1] = {frames[i % frames.size()].data() + pitch * (kHeight - 1)};
            const int stride[1] = {-pitch};
            sws_scale(scaler, top, stride, 0, kHeight, frame->data, frame->linesize);
            // Timestamps start at 1, in the codec's 1/30 time base.
            frame->pts = i + 1;
            avcodec_send_frame(codec, frame);
            Drain(codec, format, stream, packet);
        }
        // A null frame signals end of stream, so the following Drain collects the frames the
        // encoder still holds back.
        avcodec_send_frame(codec, nullptr);
        Drain(codec, format, stream, packet);
        av_write_trailer(format);
        avio_closep(&format->pb);
        av_packet_free(&packet);
        sws_freeContext(scaler);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        avformat_free_context(format);
    }
    state.counters["frames_per_second"] = benchmark::Counter(kFrames, benchmark::Counter::kIsRate);
    std::filesystem::remove(path);
}

// One real-time iteration each; the bare loop is registered first.
BENCHMARK(BM_BareFFmpeg)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_MovieEncoder)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
