#pragma once
// The compressor an AVI movie is written with, as the user picked it: the list of
// compressors the AVI file format takes on this machine ("DIB " uncompressed first)
// and the chooser the encoder asks when it opens an AVI file.

#include <functional>
#include <string>
#include <vector>

namespace vl {

struct AviCompressor {
    std::string fourcc;       // "DIB " for uncompressed frames
    std::string description;  // shown in the chooser
    std::string encoder;      // the FFmpeg encoder's name; empty for "DIB "
};

struct AviCompressorChoice {
    std::string fourcc = "DIB ";
    int keyFrameEvery = 0;       // 0: the compressor's default
    int dataRateKBytes = 0;      // kilobytes per second; 0: not limited, quality rules
    int quality = -1;            // 0 .. 100; -1: the compressor's default
};

// Uncompressed first, then the encoders of this machine that the AVI muxer accepts.
const std::vector<AviCompressor>& AviCompressors();
// The entry of fourcc, or null.
const AviCompressor* FindAviCompressor(const std::string& fourcc);

// Asked on the GUI thread by MovieEncoder::Open for AVI files with the owner window
// (a wxWindow*, or null); false when the user cancelled.
using AviCompressorChooser = std::function<bool(void* ownerWindow, AviCompressorChoice& choice)>;

}  // namespace vl
