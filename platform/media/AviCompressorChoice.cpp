/*
 * Builds the list of AVI compressors once per process. Uncompressed "DIB " comes first, then each
 * candidate whose FFmpeg encoder is installed and which the avi muxer says it can store.
 * FindAviCompressor searches that cached list by fourcc and returns a pointer into it.
 */
#include "platform/media/AviCompressorChoice.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace vl {

namespace {

std::vector<AviCompressor> ListAviCompressors() {
    std::vector<AviCompressor> list{{"DIB ", "Full Frames (Uncompressed)", ""}};
    const AviCompressor candidates[] = {
        {"MJPG", "Motion JPEG", "mjpeg"},
        {"FMP4", "MPEG-4 Visual", "mpeg4"},
        {"H264", "AVC/H.264 (x264)", "libx264"},
        {"HFYU", "HuffYUV (lossless)", "huffyuv"},
        {"FFV1", "FFV1 (lossless)", "ffv1"},
    };
    const AVOutputFormat* avi = av_guess_format("avi", nullptr, nullptr);
    for (const AviCompressor& candidate : candidates) {
        const AVCodec* codec = avcodec_find_encoder_by_name(candidate.encoder.c_str());
        // avformat_query_codec answers 1 only for a codec the muxer accepts. If there is no avi
        // muxer, the list keeps only the uncompressed entry.
        if (codec && avi && avformat_query_codec(avi, codec->id, FF_COMPLIANCE_NORMAL) == 1)
            list.push_back(candidate);
    }
    return list;
}

}  // namespace

const std::vector<AviCompressor>& AviCompressors() {
    // The list is built on the first call only, so the pointers FindAviCompressor hands out stay
    // valid for the rest of the program.
    static const std::vector<AviCompressor> list = ListAviCompressors();
    return list;
}

const AviCompressor* FindAviCompressor(const std::string& fourcc) {
    for (const AviCompressor& compressor : AviCompressors())
        if (compressor.fourcc == fourcc) return &compressor;
    return nullptr;
}

}  // namespace vl
