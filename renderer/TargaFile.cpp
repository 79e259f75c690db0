#include "renderer/TargaFile.h"

#include <algorithm>

namespace vl {
namespace {

// The header's fields (little-endian words).
struct TargaHeader {
    unsigned idLength = 0;
    unsigned colourMapType = 0;
    unsigned imageType = 0;
    unsigned mapFirst = 0;
    unsigned mapLength = 0;
    unsigned mapEntryBits = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned pixelBits = 0;
    unsigned descriptor = 0;
};

// Image types: the low three bits the kind, bit 3 run-length encoding.
constexpr unsigned kColourMapped = 1;
constexpr unsigned kTrueColour = 2;
constexpr unsigned kGrey = 3;
constexpr unsigned kRunLength = 8;
// Descriptor: bits 0-3 the attribute (alpha) bits of a pixel.
constexpr unsigned kAttributeBits = 0x0F;
// A run-length packet's first byte: bit 7 a run of one value, bits 0-6 the count less one.
constexpr unsigned kRunPacket = 0x80;
// The widest pixel the reader reads at once from its run-length cache.
constexpr std::size_t kWidestPixel = 4;

unsigned Word(const std::uint8_t* b) { return b[0] | (b[1] << 8u); }

void PutWord(std::uint8_t* b, unsigned value) {
    b[0] = static_cast<std::uint8_t>(value);
    b[1] = static_cast<std::uint8_t>(value >> 8);
}

TargaHeader ReadHeader(const std::uint8_t* b) {
    TargaHeader h;
    h.idLength = b[0];
    h.colourMapType = b[1];
    h.imageType = b[2];
    h.mapFirst = Word(b + 3);
    h.mapLength = Word(b + 5);
    h.mapEntryBits = b[7];
    h.width = Word(b + 12);
    h.height = Word(b + 14);
    h.pixelBits = b[16];
    h.descriptor = b[17];
    return h;
}

bool IsMapEntryBits(unsigned bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

// The kinds and depths the reader decodes whole.
bool IsReadableKind(const TargaHeader& h) {
    if (h.colourMapType > 1 || (h.imageType & ~(kRunLength | 7u)) != 0) return false;
    switch (h.imageType & 7u) {
        case kColourMapped:
            return h.colourMapType == 1 && h.pixelBits == 8 && IsMapEntryBits(h.mapEntryBits) && h.mapLength > 0 &&
                   h.mapFirst + h.mapLength <= 256;
        case kTrueColour:
            return h.pixelBits == 15 || h.pixelBits == 16 || h.pixelBits == 24 || h.pixelBits == 32;
        case kGrey:
            return h.pixelBits == 8;
        default:
            return false;
    }
}

std::size_t MapBytes(const TargaHeader& h) {
    return h.colourMapType == 1 ? std::size_t{h.mapLength} * ((h.mapEntryBits + 7) / 8) : 0;
}

// The colour-map entries an 8-bit pixel may name: first .. end - 1. An index
// outside them names no colour the file gives (the reader draws it black).
struct MapIndices {
    unsigned first = 0;
    unsigned end = 256;
    bool Hold(std::span<const std::uint8_t> indices) const {
        return std::all_of(indices.begin(), indices.end(), [this](std::uint8_t i) { return i >= first && i < end; });
    }
};

// The bytes the pixels take from start: every run-length packet walked to the
// image's last pixel; none when the data end first, a packet runs past it, or a
// colour-mapped pixel names no entry of the map.
std::optional<std::size_t> PixelBytes(std::span<const std::uint8_t> data, std::uint64_t pixels, std::size_t pixelSize,
                                      bool runLength, std::optional<MapIndices> map) {
    if (!runLength) {
        if (pixels * pixelSize > data.size()) return std::nullopt;
        const auto bytes = static_cast<std::size_t>(pixels * pixelSize);
        if (map && !map->Hold(data.first(bytes))) return std::nullopt;
        return bytes;
    }
    std::size_t at = 0;
    while (pixels > 0) {
        if (at >= data.size()) return std::nullopt;
        const unsigned packet = data[at++];
        const unsigned count = (packet & ~kRunPacket) + 1;
        if (count > pixels) return std::nullopt;
        const std::size_t values = (packet & kRunPacket) != 0 ? pixelSize : count * pixelSize;
        if (values > data.size() - at) return std::nullopt;
        if (map && !map->Hold(data.subspan(at, values))) return std::nullopt;
        at += values;
        pixels -= count;
    }
    return at;
}

}  // namespace

std::uint64_t TargaBytesRead(std::span<const std::uint8_t> header) {
    if (header.size() < kTargaHeaderBytes) return 0;
    const TargaHeader h = ReadHeader(header.data());
    const std::uint64_t pixelSize = (h.pixelBits + 7) / 8;
    return kTargaHeaderBytes + h.idLength + MapBytes(h) + std::uint64_t{h.width} * h.height * (pixelSize + 1);
}

std::optional<ReadableTarga> ReadableTargaOf(std::span<const std::uint8_t> file, std::size_t maxPixels) {
    if (file.size() < kTargaHeaderBytes) return std::nullopt;
    TargaHeader h = ReadHeader(file.data());
    const std::uint64_t pixels = std::uint64_t{h.width} * h.height;
    if (!IsReadableKind(h) || pixels == 0 || pixels > maxPixels) return std::nullopt;

    // Identification field, then the colour map, then the pixels.
    const std::size_t mapAt = kTargaHeaderBytes + h.idLength;
    const std::size_t mapBytes = MapBytes(h);
    if (mapAt > file.size() || mapBytes > file.size() - mapAt) return std::nullopt;
    const std::size_t pixelsAt = mapAt + mapBytes;
    const std::size_t pixelSize = (h.pixelBits + 7) / 8;
    const bool mapped = (h.imageType & 7u) == kColourMapped;
    const std::optional<MapIndices> map =
        mapped ? std::optional<MapIndices>(MapIndices{h.mapFirst, h.mapFirst + h.mapLength}) : std::nullopt;
    const auto pixelBytes =
        PixelBytes(file.subspan(pixelsAt), pixels, pixelSize, (h.imageType & kRunLength) != 0, map);
    if (!pixelBytes) return std::nullopt;

    ReadableTarga out;
    out.width = static_cast<int>(h.width);
    out.height = static_cast<int>(h.height);
    out.alphaUnused = h.pixelBits == 32 && (h.descriptor & kAttributeBits) == 0;
    // The reader's run-length cache holds (file end - pixels) / height bytes and
    // reads a whole pixel from it; the padding's last bytes are no TGA 2.0 footer.
    const std::size_t padding = std::max<std::size_t>(
        kTargaHeaderBytes, h.height * kWidestPixel > *pixelBytes ? h.height * kWidestPixel - *pixelBytes : 0);
    // Only a colour-mapped image keeps its map, moved to start at entry 0 (the
    // reader fills its palette from entry 0 whatever the first entry is).
    const std::size_t entryBytes = (h.mapEntryBits + 7) / 8;
    const std::size_t leadingEntries = mapped ? h.mapFirst : 0;
    out.bytes.reserve(kTargaHeaderBytes + leadingEntries * entryBytes + (mapped ? mapBytes : 0) + *pixelBytes +
                      padding);
    out.bytes.assign(file.begin(), file.begin() + kTargaHeaderBytes);
    std::uint8_t* header = out.bytes.data();
    header[0] = 0;  // no identification field
    if (mapped) {
        PutWord(header + 3, 0);
        PutWord(header + 5, h.mapFirst + h.mapLength);
        // 15-bit entries take two bytes, as 16-bit ones do: the reader sizes its map
        // by the bits and reads them by the bytes.
        header[7] = static_cast<std::uint8_t>(h.mapEntryBits == 15 ? 16 : h.mapEntryBits);
        out.bytes.insert(out.bytes.end(), leadingEntries * entryBytes, 0);
        out.bytes.insert(out.bytes.end(), file.begin() + mapAt, file.begin() + pixelsAt);
    } else {
        // The reader of a true-colour image takes a map's bytes for pixels.
        header[1] = 0;
        std::fill(header + 3, header + 8, 0);
    }
    out.bytes.insert(out.bytes.end(), file.begin() + pixelsAt, file.begin() + pixelsAt + *pixelBytes);
    out.bytes.insert(out.bytes.end(), padding, 0);
    return out;
}

}  // namespace vl
