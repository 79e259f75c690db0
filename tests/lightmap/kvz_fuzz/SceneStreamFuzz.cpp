// libFuzzer target: arbitrary bytes through the scene reader. A stream is either
// refused with an error or read whole; a scene that was read writes out again, and
// that stream reads back to the same bytes. Anything else traps.

#include "common/TextConversion.h"
#include "lightmap/kvz/Scene.h"
#include "lightmap/kvz/SceneStream.h"
#include "lightmap/kvz/SerialError.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::shared_ptr<vl::kvz::Scene> scene;
    try {
        scene = vl::kvz::LoadScene(data, size);
    } catch (const vl::kvz::SerialError&) {
        return 0;
    } catch (const vl::utf8_conversion_error&) {
        return 0;
    }
    // What was read is whole: it writes, and what it writes reads back the same.
    const std::vector<std::uint8_t> written = vl::kvz::SaveScene(*scene);
    const auto again = vl::kvz::LoadScene(written.data(), written.size());
    if (vl::kvz::SaveScene(*again) != written) __builtin_trap();
    return 0;
}
