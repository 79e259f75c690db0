/*
 * Encodes stream primitives by appending to a byte vector, and decodes them from a borrowed span.
 * Every read goes through Take, which checks the bytes left and moves the position. Fail records
 * only the first problem, and once any read fails every later one returns zeros. Floats travel as
 * widened doubles in the extended format, and counts can be checked against the bytes left before
 * anything is reserved.
 */
#include "presets/DataStream.h"

#include "common/TextConversion.h"
#include "presets/ExtendedDouble.h"

#include <cmath>
#include <limits>

namespace vl {

// The two's-complement cast keeps the bits, so -1 is written FF FF FF FF.
void DataOutStream::WriteInt32(std::int32_t value) { WriteUInt32(static_cast<std::uint32_t>(value)); }

void DataOutStream::WriteUInt32(std::uint32_t value) {
    // Least significant byte first: 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void DataOutStream::WriteBool(bool value) { WriteInt32(value ? 1 : 0); }

void DataOutStream::WriteDouble(double value) {
    const ExtendedBytes e = EncodeExtended(value);
    bytes_.insert(bytes_.end(), e.begin(), e.end());
}

// Widening a float to double is exact, so the extended holds the float exactly.
void DataOutStream::WriteFloat(float value) { WriteDouble(static_cast<double>(value)); }

void DataOutStream::WriteText(const std::string& utf8) {
    WriteUInt32(static_cast<std::uint32_t>(utf8.size()));
    bytes_.insert(bytes_.end(), utf8.begin(), utf8.end());
}

void DataInStream::Fail(std::string problem) {
    // An empty reason still stops the stream, because it is stored as "unreadable".
    if (problem_.empty()) problem_ = problem.empty() ? "unreadable" : std::move(problem);
}

const std::uint8_t* DataInStream::Take(std::size_t n) {
    // After a failure, null is returned and the position stays where it is.
    if (!Ok()) return nullptr;
    if (n > Remaining()) {
        Fail("the stream ends at byte " + std::to_string(block_.size()) + " inside a field");
        return nullptr;
    }
    const std::uint8_t* p = block_.data() + position_;
    position_ += n;
    return p;
}

std::uint32_t DataInStream::ReadUInt32() {
    const std::uint8_t* p = Take(4);
    if (!p) return 0;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::int32_t DataInStream::ReadInt32() { return static_cast<std::int32_t>(ReadUInt32()); }

// Any positive value reads as true; zero and negatives read as false.
bool DataInStream::ReadBool() { return ReadInt32() > 0; }

double DataInStream::ReadDouble() {
    // The start position is taken before Take moves it, so messages name where the field begins.
    const std::size_t at = position_;
    const std::uint8_t* p = Take(10);
    if (!p) return 0.0;
    const double value = DecodeExtended(p);
    if (!std::isfinite(value)) {
        Fail("the number at byte " + std::to_string(at) + " is not finite");
        return 0.0;
    }
    return value;
}

float DataInStream::ReadFloat() {
    const std::size_t at = position_;
    const double d = ReadDouble();
    // A double outside the float range must not reach the narrowing conversion.
    if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) {
        Fail("the number at byte " + std::to_string(at) + " is beyond the range of a float");
        return 0.0f;
    }
    return static_cast<float>(d);
}

std::string DataInStream::ReadText(std::size_t maxBytes) {
    const std::size_t at = position_;
    const std::uint32_t n = ReadUInt32();
    if (!Ok()) return {};
    // The claimed length is judged before the bytes left, so an oversized claim is reported even
    // when the stream could hold it.
    if (n > maxBytes) {
        Fail("a text at byte " + std::to_string(at) + " claims " + std::to_string(n) + " bytes, more than the " +
             std::to_string(maxBytes) + " it may hold");
        return {};
    }
    if (n > Remaining()) {
        Fail("a text at byte " + std::to_string(at) + " claims " + std::to_string(n) + " bytes, " +
             std::to_string(Remaining()) + " are left");
        return {};
    }
    // Both checks above passed, so Take cannot fail here.
    const std::uint8_t* p = Take(n);
    std::string text(reinterpret_cast<const char*>(p), n);
    try {
        (void)Utf8ToUtf16(text);
    } catch (const utf8_conversion_error&) {
        Fail("the text at byte " + std::to_string(at) + " is not UTF-8");
        return {};
    }
    return text;
}

bool DataInStream::CountFits(std::uint32_t count, std::size_t minBytes, const char* what) {
    if (!Ok()) return false;
    // Dividing avoids overflowing count × minBytes. With 100 bytes left and 134-byte records, any
    // count above 0 fails. minBytes must be above zero.
    if (count > Remaining() / minBytes) {
        Fail(std::string("a count of ") + std::to_string(count) + " " + what + " does not fit in the " +
             std::to_string(Remaining()) + " bytes left at byte " + std::to_string(position_));
        return false;
    }
    return true;
}

}  // namespace vl
