#pragma once
// The primitives of the presets stream, written and read by our own codec so that
// every byte is known: int32 and uint32 little-endian, bool as int32 (read: > 0 is
// true), every double and float as a 10-byte extended (ExtendedDouble.h), texts as
// a uint32 UTF-8 byte count and the bytes, without terminator.
//
// The reader trusts nothing: each read is checked against the bytes left, a text
// must be valid UTF-8 and within the length its caller allows, a number must be
// finite (NaN and the infinities are written, but never read back), and the first
// failure sticks, so a record is read whole and checked once. The block must
// outlive the reader.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vl {

class DataOutStream {
public:
    void WriteInt32(std::int32_t value);
    void WriteUInt32(std::uint32_t value);
    void WriteBool(bool value);
    void WriteDouble(double value);
    // Widened to double first.
    void WriteFloat(float value);
    // UTF-8 bytes as they stand.
    void WriteText(const std::string& utf8);

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    std::vector<std::uint8_t> TakeBytes() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

class DataInStream {
public:
    explicit DataInStream(std::span<const std::uint8_t> block) : block_(block) {}

    // After a failure every read gives 0, false or "" and leaves the position.
    std::int32_t ReadInt32();
    std::uint32_t ReadUInt32();
    bool ReadBool();
    // NaN and the infinities fail the stream.
    double ReadDouble();
    // Narrowed from double; beyond the float range fails the stream.
    float ReadFloat();
    // A text of more than maxBytes fails the stream before its bytes are taken.
    std::string ReadText(std::size_t maxBytes);

    bool Ok() const { return problem_.empty(); }
    // What stopped the reading, empty while none.
    const std::string& Problem() const { return problem_; }
    void Fail(std::string problem);
    std::size_t Position() const { return position_; }
    std::size_t Remaining() const { return block_.size() - position_; }
    // A count of records of at least minBytes each must fit in what is left;
    // otherwise the stream fails with `what` named.
    bool CountFits(std::uint32_t count, std::size_t minBytes, const char* what);

private:
    const std::uint8_t* Take(std::size_t n);

    std::span<const std::uint8_t> block_;
    std::size_t position_ = 0;
    std::string problem_;
};

}  // namespace vl
