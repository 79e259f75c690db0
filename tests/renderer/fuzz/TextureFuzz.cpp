// libFuzzer target: a texture file's bytes through the viewer's texture reading
// (format by contents, header check, decoding, the level pyramid). The pixel limit
// is lower than the viewer's so that each run stays quick; the header check is the same.

#include "renderer/ImageFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vl::RenderTexture texture;
    vl::DecodeTexture({data, size}, texture, std::size_t{512} * 512);
    return 0;
}
