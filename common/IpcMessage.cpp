/*
 * Builds and checks the byte records that travel with the messages between the viewer and the
 * extension. Each encoder returns a fresh zero-filled vector, and each decoder returns a value or
 * nullopt. Fixed records are written field by field at set offsets and are read back only when the
 * length matches exactly. Variable records start with int32 offsets and counts that point at a
 * NUL-ended name or a byte array further on. Their decoders check those against the record's
 * length with InRange and TerminatedText before copying anything out. Names are cut at their first
 * NUL on the way in, so TerminatedText finds the same text on the way out.
 */
#include "IpcMessage.h"

#include "ByteRecord.h"
#include "IpcCommand.h"

#include <algorithm>
#include <cstring>

namespace vl {
namespace {

// Whether [offset, offset+length) lies inside a buffer of size bytes. Subtracting offset from
// size, instead of adding length to offset, keeps the sum from overflowing; e.g. size 10, offset 8
// and length 3 fail because 3 > 10 - 8. An offset equal to size passes only when length is 0.
bool InRange(std::int64_t offset, std::int64_t length, std::size_t size) {
    return offset >= 0 && length >= 0 && offset <= static_cast<std::int64_t>(size) &&
           length <= static_cast<std::int64_t>(size) - offset;
}

// A record holding an int32 name offset at 0, then the name and a NUL at nameField; e.g. nameField
// 4 and "ab" give 7 bytes: the word 4, 'a', 'b', 0. The last byte stays zero from the vector's
// fill, and callers pass text already cut at its first NUL.
std::vector<std::uint8_t> NameRecord(std::size_t nameField, std::string_view name) {
    std::vector<std::uint8_t> bytes(nameField + name.size() + 1, 0);
    PutField<std::int32_t>(bytes.data(), 0, static_cast<std::int32_t>(nameField));
    // Skipped for an empty name, whose data pointer may be null, which memcpy may not receive even
    // for zero bytes.
    if (!name.empty()) std::memcpy(bytes.data() + nameField, name.data(), name.size());
    return bytes;
}

}  // namespace

// An offset at or past the end is refused, since no byte is left for a NUL. memchr searches only
// from offset to the end, so text that runs to the last byte without a NUL is refused. The view
// excludes the NUL and points into bytes; e.g. "xab\0" at offset 1 gives "ab".
std::optional<std::string_view> TerminatedText(std::span<const std::uint8_t> bytes, std::int64_t offset) {
    if (offset < 0 || offset >= static_cast<std::int64_t>(bytes.size())) return std::nullopt;
    const std::uint8_t* start = bytes.data() + offset;
    const void* nul = std::memchr(start, 0, bytes.size() - static_cast<std::size_t>(offset));
    if (nul == nullptr) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(start),
                            static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - start));
}

// 40 bytes: eye at 0, direction at 12 and up at 24, three floats each, then the field of view at
// 36.
std::vector<std::uint8_t> EncodeCameraChanged(const CameraChangedRecord& r) {
    std::vector<std::uint8_t> bytes(CameraChangedRecord::kSize, 0);
    PutFloats(bytes.data(), 0, r.eye, 3);
    PutFloats(bytes.data(), 12, r.direction, 3);
    PutFloats(bytes.data(), 24, r.up, 3);
    PutField<float>(bytes.data(), 36, r.fieldOfView);
    return bytes;
}

// Any length other than 40 is refused, so a short or padded record never yields partial fields.
std::optional<CameraChangedRecord> DecodeCameraChanged(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != CameraChangedRecord::kSize) return std::nullopt;
    CameraChangedRecord r;
    GetFloats(bytes.data(), 0, r.eye, 3);
    GetFloats(bytes.data(), 12, r.direction, 3);
    GetFloats(bytes.data(), 24, r.up, 3);
    r.fieldOfView = GetField<float>(bytes.data(), 36);
    return r;
}

// The six int32 fields are copied in declaration order into 24 bytes, in the machine's own byte
// order.
std::vector<std::uint8_t> EncodeDatetime(const DatetimeRecord& r) {
    std::vector<std::uint8_t> bytes(DatetimeRecord::kSize, 0);
    const std::int32_t fields[] = {r.year, r.month, r.day, r.hour, r.minute, r.second};
    std::memcpy(bytes.data(), fields, sizeof fields);
    return bytes;
}

std::optional<DatetimeRecord> DecodeDatetime(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != DatetimeRecord::kSize) return std::nullopt;
    std::int32_t f[6];
    std::memcpy(f, bytes.data(), sizeof f);
    return DatetimeRecord{f[0], f[1], f[2], f[3], f[4], f[5]};
}

// The camera-changed layout plus the pivot's three floats at 40, 52 bytes in all.
std::vector<std::uint8_t> EncodeCameraInfo(const CameraInfoRecord& r) {
    std::vector<std::uint8_t> bytes(CameraInfoRecord::kSize, 0);
    PutFloats(bytes.data(), 0, r.eye, 3);
    PutFloats(bytes.data(), 12, r.direction, 3);
    PutFloats(bytes.data(), 24, r.up, 3);
    PutField<float>(bytes.data(), 36, r.fieldOfView);
    PutFloats(bytes.data(), 40, r.pivot, 3);
    return bytes;
}

std::optional<CameraInfoRecord> DecodeCameraInfo(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != CameraInfoRecord::kSize) return std::nullopt;
    CameraInfoRecord r;
    GetFloats(bytes.data(), 0, r.eye, 3);
    GetFloats(bytes.data(), 12, r.direction, 3);
    GetFloats(bytes.data(), 24, r.up, 3);
    r.fieldOfView = GetField<float>(bytes.data(), 36);
    GetFloats(bytes.data(), 40, r.pivot, 3);
    return r;
}

// Three floats at 0, 4 and 8, then the seven int32 fields from year to time zone at 12 through 39,
// 40 bytes in all.
std::vector<std::uint8_t> EncodeShadowInfo(const ShadowInfoRecord& r) {
    std::vector<std::uint8_t> bytes(ShadowInfoRecord::kSize, 0);
    PutField<float>(bytes.data(), 0, r.northAngle);
    PutField<float>(bytes.data(), 4, r.latitude);
    PutField<float>(bytes.data(), 8, r.longitude);
    const std::int32_t ints[] = {r.year, r.month, r.day, r.hour, r.minute, r.second, r.timeZone};
    std::memcpy(bytes.data() + 12, ints, sizeof ints);
    return bytes;
}

std::optional<ShadowInfoRecord> DecodeShadowInfo(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != ShadowInfoRecord::kSize) return std::nullopt;
    ShadowInfoRecord r;
    r.northAngle = GetField<float>(bytes.data(), 0);
    r.latitude = GetField<float>(bytes.data(), 4);
    r.longitude = GetField<float>(bytes.data(), 8);
    std::int32_t i[7];
    std::memcpy(i, bytes.data() + 12, sizeof i);
    r.year = i[0], r.month = i[1], r.day = i[2], r.hour = i[3], r.minute = i[4], r.second = i[5], r.timeZone = i[6];
    return r;
}

// A header holding the first-record offset (always 8) and the count, then one 8272-byte record per
// scene; two scenes give 8 + 2 * 8272 = 16552 bytes.
std::vector<std::uint8_t> EncodeSceneList(std::span<const SceneRecord> scenes) {
    std::vector<std::uint8_t> bytes(SceneList::kRecords + scenes.size() * SceneRecord::kSize, 0);
    PutField<std::int32_t>(bytes.data(), SceneList::kFirstRecordOffset, static_cast<std::int32_t>(SceneList::kRecords));
    PutField<std::int32_t>(bytes.data(), SceneList::kCount, static_cast<std::int32_t>(scenes.size()));
    std::uint8_t* record = bytes.data() + SceneList::kRecords;
    for (const SceneRecord& s : scenes) {
        // A longer name is cut so that its NUL still fits the field.
        const std::size_t units = std::min(s.name.size(), SceneRecord::kNameUnits - 1);
        // Only the copied units are written. The rest of the 4096-unit field stays zero from the
        // vector's fill, so the name always ends in a NUL.
        if (units > 0) std::memcpy(record, s.name.data(), units * sizeof(char16_t));
        PutFloats(record, SceneRecord::kEye, s.eye, 3);
        PutFloats(record, SceneRecord::kDirection, s.direction, 3);
        PutFloats(record, SceneRecord::kUp, s.up, 3);
        PutField<float>(record, SceneRecord::kFieldOfView, s.fieldOfView);
        // applyDate crosses as one byte, 1 or 0.
        PutField<std::uint8_t>(record, SceneRecord::kApplyDate, s.applyDate ? 1 : 0);
        std::memcpy(record + SceneRecord::kDateTime, s.dateTime, sizeof s.dateTime);
        PutField<float>(record, SceneRecord::kLatitude, s.latitude);
        PutField<float>(record, SceneRecord::kLongitude, s.longitude);
        PutField<float>(record, SceneRecord::kExtra, s.extra);
        record += SceneRecord::kSize;
    }
    return bytes;
}

// The header needs 8 bytes for the offset and count words.
std::optional<std::vector<SceneRecord>> DecodeSceneList(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < SceneList::kRecords) return std::nullopt;
    const std::int64_t first = GetField<std::int32_t>(bytes.data(), SceneList::kFirstRecordOffset);
    const std::int64_t count = GetField<std::int32_t>(bytes.data(), SceneList::kCount);
    // The first record may not overlap the header. The count is capped at kMaxScenes, which also
    // bounds the vector allocated below.
    if (first < static_cast<std::int64_t>(SceneList::kRecords) || count < 0 ||
        count > static_cast<std::int64_t>(SceneList::kMaxScenes))
        return std::nullopt;
    // The records must fill the rest of the bytes exactly. With count at most 10000 and first
    // taken from an int32, the int64 product and sum cannot overflow. Bytes between 8 and first
    // are never read.
    if (first + count * static_cast<std::int64_t>(SceneRecord::kSize) != static_cast<std::int64_t>(bytes.size()))
        return std::nullopt;
    std::vector<SceneRecord> scenes(static_cast<std::size_t>(count));
    const std::uint8_t* record = bytes.data() + first;
    for (SceneRecord& s : scenes) {
        // The name field is copied into a local array before it is read as char16_t, since the
        // record may start at any byte offset.
        char16_t name[SceneRecord::kNameUnits];
        std::memcpy(name, record, sizeof name);
        // The name stops at the first NUL, or takes all 4096 units when the field holds none.
        s.name.assign(name, std::find(name, name + SceneRecord::kNameUnits, u'\0'));
        GetFloats(record, SceneRecord::kEye, s.eye, 3);
        GetFloats(record, SceneRecord::kDirection, s.direction, 3);
        GetFloats(record, SceneRecord::kUp, s.up, 3);
        s.fieldOfView = GetField<float>(record, SceneRecord::kFieldOfView);
        s.applyDate = GetField<std::uint8_t>(record, SceneRecord::kApplyDate) != 0;
        std::memcpy(s.dateTime, record + SceneRecord::kDateTime, sizeof s.dateTime);
        s.latitude = GetField<float>(record, SceneRecord::kLatitude);
        s.longitude = GetField<float>(record, SceneRecord::kLongitude);
        s.extra = GetField<float>(record, SceneRecord::kExtra);
        record += SceneRecord::kSize;
    }
    return scenes;
}

// Layout: the name offset (always 12), the data offset and the byte count at 0, 4 and 8, then the
// name, its NUL and the data. E.g. name "ab" with 5 data bytes puts the data at 12 + 2 + 1 = 15 in
// a 20-byte record.
std::vector<std::uint8_t> EncodeSaveParameters(std::string_view name, std::span<const std::uint8_t> data) {
    const std::string_view cut = TextUpToNul(name);
    const std::size_t dataOffset = SaveParametersRecord::kName + cut.size() + 1;
    std::vector<std::uint8_t> bytes(dataOffset + data.size(), 0);
    PutField<std::int32_t>(bytes.data(), SaveParametersRecord::kNameOffset,
                           static_cast<std::int32_t>(SaveParametersRecord::kName));
    PutField<std::int32_t>(bytes.data(), SaveParametersRecord::kDataOffset, static_cast<std::int32_t>(dataOffset));
    PutField<std::int32_t>(bytes.data(), SaveParametersRecord::kByteCount, static_cast<std::int32_t>(data.size()));
    if (!cut.empty()) std::memcpy(bytes.data() + SaveParametersRecord::kName, cut.data(), cut.size());
    if (!data.empty()) std::memcpy(bytes.data() + dataOffset, data.data(), data.size());
    return bytes;
}

// Fewer than 12 bytes cannot hold the three header words.
std::optional<SaveParametersRecord> DecodeSaveParameters(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < SaveParametersRecord::kName) return std::nullopt;
    const auto name = TerminatedText(bytes, GetField<std::int32_t>(bytes.data(), SaveParametersRecord::kNameOffset));
    const std::int64_t dataOffset = GetField<std::int32_t>(bytes.data(), SaveParametersRecord::kDataOffset);
    const std::int64_t count = GetField<std::int32_t>(bytes.data(), SaveParametersRecord::kByteCount);
    // The data must run exactly to the record's end; the name only has to end somewhere inside the
    // record.
    if (!name || !InRange(dataOffset, count, bytes.size()) ||
        dataOffset + count != static_cast<std::int64_t>(bytes.size()))
        return std::nullopt;
    SaveParametersRecord r;
    r.name = std::string(*name);
    // Given the end check above, this copies exactly count bytes.
    r.data.assign(bytes.begin() + dataOffset, bytes.end());
    return r;
}

std::vector<std::uint8_t> EncodeLoadParametersRequest(std::string_view name) {
    return NameRecord(LoadParametersRequest::kName, TextUpToNul(name));
}

// Beyond a terminated name, this decoder demands that the name's NUL be the record's last byte.
std::optional<LoadParametersRequest> DecodeLoadParametersRequest(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < LoadParametersRequest::kName) return std::nullopt;
    const std::int64_t offset = GetField<std::int32_t>(bytes.data(), LoadParametersRequest::kNameOffset);
    const auto name = TerminatedText(bytes, offset);
    // E.g. offset 4 and name "ab" need exactly a 7-byte record; an eighth byte is refused.
    if (!name || offset + static_cast<std::int64_t>(name->size()) + 1 != static_cast<std::int64_t>(bytes.size()))
        return std::nullopt;
    return LoadParametersRequest{std::string(*name)};
}

namespace {

// The data offset (always 8) and the byte count sit at 0 and 4, with the data from 8. The count is
// written as given, so it may differ from the data's size.
std::vector<std::uint8_t> LoadParametersAnswerRecord(std::int32_t byteCount, std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> bytes(LoadParametersAnswer::kData + data.size(), 0);
    PutField<std::int32_t>(bytes.data(), LoadParametersAnswer::kDataOffset,
                           static_cast<std::int32_t>(LoadParametersAnswer::kData));
    PutField<std::int32_t>(bytes.data(), LoadParametersAnswer::kByteCount, byteCount);
    if (!data.empty()) std::memcpy(bytes.data() + LoadParametersAnswer::kData, data.data(), data.size());
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> EncodeLoadParametersAnswer(std::span<const std::uint8_t> data) {
    return LoadParametersAnswerRecord(static_cast<std::int32_t>(data.size()), data);
}

// An 8-byte record with count -1, which DecodeLoadParametersAnswer refuses through InRange's check
// for a negative length.
std::vector<std::uint8_t> EncodeUnreadableLoadParametersAnswer() {
    return LoadParametersAnswerRecord(-1, {});
}

// An empty answer still decodes: offset 8, count 0 and an 8-byte record give an empty data vector.
std::optional<LoadParametersAnswer> DecodeLoadParametersAnswer(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < LoadParametersAnswer::kData) return std::nullopt;
    const std::int64_t offset = GetField<std::int32_t>(bytes.data(), LoadParametersAnswer::kDataOffset);
    const std::int64_t count = GetField<std::int32_t>(bytes.data(), LoadParametersAnswer::kByteCount);
    // The offset may not point into the 8-byte header, and the data must end exactly at the
    // record's end.
    if (offset < static_cast<std::int64_t>(LoadParametersAnswer::kData) || !InRange(offset, count, bytes.size()) ||
        offset + count != static_cast<std::int64_t>(bytes.size()))
        return std::nullopt;
    LoadParametersAnswer r;
    r.data.assign(bytes.begin() + offset, bytes.end());
    return r;
}

std::vector<std::uint8_t> EncodeRemoveAttribute(std::string_view name) {
    return NameRecord(RemoveAttributeRecord::kName, TextUpToNul(name));
}

// Only requires the name to end inside the record; bytes after its NUL are not checked.
std::optional<RemoveAttributeRecord> DecodeRemoveAttribute(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < RemoveAttributeRecord::kName) return std::nullopt;
    const auto name = TerminatedText(bytes, GetField<std::int32_t>(bytes.data(), RemoveAttributeRecord::kNameOffset));
    if (!name) return std::nullopt;
    return RemoveAttributeRecord{std::string(*name)};
}

}  // namespace vl
