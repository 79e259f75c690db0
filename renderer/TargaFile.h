#pragma once
// Truevision TGA files, walked by us before FreeImage's reader sees them. That
// reader trusts the file: it seeks past an identification field longer than the
// file, sizes its run-length cache from what follows the header (nothing, or less
// than a pixel, in a cut file), reads 15-bit colour-map entries into a map sized
// for fewer bytes than it reads, and reads a thumbnail by the footer's own sizes;
// a colour-mapped pixel whose index names no entry of the map it draws black,
// silently. So the header, the colour map, every run-length packet and every
// colour index are checked here, and the reader gets a copy of the image alone:
// header, colour map and pixels, then zeros, with no identification field, no
// footer and no thumbnail.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vl {

inline constexpr std::size_t kTargaHeaderBytes = 18;

// What FreeImage's reader is given of a TGA file.
struct ReadableTarga {
    std::vector<std::uint8_t> bytes;
    int width = 0;
    int height = 0;
    // A 32-bit file whose header gives its pixels no attribute (alpha) bits: the
    // fourth byte carries nothing and the image is opaque.
    bool alphaUnused = false;
};

// The copy for the reader, or none for a file that is not a TGA image the texture
// reading takes (true colour of 15, 16, 24 or 32 bits, grey of 8 bits, colour-mapped
// of 8 bits with 15-, 16-, 24- or 32-bit entries, each raw or run-length encoded),
// whose header claims no pixels or more than maxPixels, whose pixels end before the
// header's count of them (a run-length packet running past the image counts so), or
// whose colour-mapped pixels name an entry its colour map does not hold.
std::optional<ReadableTarga> ReadableTargaOf(std::span<const std::uint8_t> file, std::size_t maxPixels);

// The most bytes of a file with that header that ReadableTargaOf reads (a run-length
// file whose every pixel is a packet of its own); 0 for a header too short.
std::uint64_t TargaBytesRead(std::span<const std::uint8_t> header);

}  // namespace vl
