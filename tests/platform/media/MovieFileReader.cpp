/*
 * Opens a movie file with libavformat, requires exactly one stream and records the container's
 * format name, codec, size, profile and frame rate. It then reads packets in order, keeping each
 * packet's raw bytes and sending it to the decoder, and drains the decoded frames into RGB24
 * pictures at the stream's declared size. Reader owns every FFmpeg object, so each early return
 * frees them. Reading stops at the first packet the decoder rejects and leaves the error text set.
 * At end of file a null packet flushes the frames the decoder still holds.
 */
#include "MovieFileReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdlib>

namespace vl::test {

namespace {

struct Reader {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    ~Reader() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

// Takes every frame the decoder has ready, so it runs after each packet and once more after the
// flush. Time is best_effort_timestamp in the stream's time base: 3000 with a base of 1/90000
// gives about 0.0333 s, and a missing timestamp gives -1. The scaler is reused across calls and
// rebuilt by sws_getCachedContext only when the source size or format changes. It scales with
// nearest-point sampling to the container's width and height, not the frame's, into a tightly
// packed buffer of width*3 bytes per row.
void Receive(Reader& r, const AVStream* stream, MovieFileContents& out) {
    while (avcodec_receive_frame(r.codec, r.frame) == 0) {
        DecodedPicture picture;
        const std::int64_t pts = r.frame->best_effort_timestamp;
        picture.seconds = pts == AV_NOPTS_VALUE ? -1.0 : pts * av_q2d(stream->time_base);
        picture.key = r.frame->key_frame != 0;
        picture.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
        r.scaler = sws_getCachedContext(r.scaler, r.frame->width, r.frame->height,
                                        static_cast<AVPixelFormat>(r.frame->format), out.width, out.height,
                                        AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
        std::uint8_t* planes[1] = {picture.rgb.data()};
        const int strides[1] = {out.width * 3};
        sws_scale(r.scaler, r.frame->data, r.frame->linesize, 0, r.frame->height, planes, strides);
        out.pictures.push_back(std::move(picture));
    }
}

}  // namespace

MovieFileContents ReadMovieFile(const std::filesystem::path& path) {
    MovieFileContents out;
    Reader r;
    if (avformat_open_input(&r.format, path.c_str(), nullptr, nullptr) < 0) {
        out.error = "cannot open";
        return out;
    }
    if (avformat_find_stream_info(r.format, nullptr) < 0 || r.format->nb_streams != 1) {
        out.error = "no single stream";
        return out;
    }
    const AVStream* stream = r.format->streams[0];
    const AVCodecParameters* p = stream->codecpar;
    out.format = r.format->iformat->name;
    out.codecId = p->codec_id;
    out.width = p->width;
    out.height = p->height;
    out.profile = p->profile;
    // Prefers the average frame rate, falls back to r_frame_rate when its numerator is 0, and
    // reports 0.0 rather than dividing by a zero denominator.
    const AVRational rate = stream->avg_frame_rate.num ? stream->avg_frame_rate : stream->r_frame_rate;
    out.frameRate = rate.den ? av_q2d(rate) : 0.0;
    const AVCodec* decoder = avcodec_find_decoder(p->codec_id);
    r.codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    if (!r.codec || avcodec_parameters_to_context(r.codec, p) < 0 || avcodec_open2(r.codec, decoder, nullptr) < 0) {
        out.error = "no decoder";
        return out;
    }
    // Lets the decoder read packet timestamps in the stream's time base, which the seconds in
    // Receive depend on.
    r.codec->pkt_timebase = stream->time_base;
    while (av_read_frame(r.format, r.packet) == 0) {
        // Copies the bytes before av_packet_unref releases them; a packet that then fails to
        // decode is still recorded.
        out.packets.emplace_back(r.packet->data, r.packet->data + r.packet->size);
        const int sent = avcodec_send_packet(r.codec, r.packet);
        av_packet_unref(r.packet);
        if (sent < 0) {
            out.error = "a packet did not decode";
            return out;
        }
        Receive(r, stream, out);
    }
    // Null packet enters draining mode so buffered frames, such as reordered ones, come out in the
    // final Receive.
    avcodec_send_packet(r.codec, nullptr);
    Receive(r, stream, out);
    return out;
}

// Returns 1e9 for pictures of different sizes or empty ones, so any closeness threshold fails.
// Samples {10, 14} against {12, 14} give (2 + 0) / 2 = 1.
double MeanDifference(const DecodedPicture& a, const DecodedPicture& b) {
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 1e9;
    double sum = 0.0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
    return sum / a.rgb.size();
}

}  // namespace vl::test
