// libFuzzer target: arbitrary bytes as a stored presets stream. Whatever is read
// must write back and read again whole, byte for byte the same.

#include "presets/PresetsStream.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Exactly the input's size, so any read past the block is caught.
    const std::vector<std::uint8_t> block(data, data + size);
    const vl::PresetsReadResult read = vl::ReadPresets(block);
    const std::vector<std::uint8_t> written = vl::WritePresets(read.presets);
    const vl::PresetsReadResult again = vl::ReadPresets(written);
    if (!again.Complete() || again.presets.size() != read.presets.size()) std::abort();
    if (vl::WritePresets(again.presets) != written) std::abort();
    return 0;
}
