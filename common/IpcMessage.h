#pragma once
// The messages between the viewer and the extension's receiver (ids, directions
// and records). A record is the data of one message: it travels with the message
// (in place of an answer mapping) and is checked against its exact size on arrival.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

enum class IpcMessage : std::uint32_t {
    OnReload = 0x80C9,              // viewer -> host, posted, no data
    OnCameraChangedByGui = 0x80CA,  // viewer -> host, posted, CameraChangedRecord
    OnRendererQuit = 0x80CB,        // viewer -> host, posted, no data
    OnDatetimeUpdated = 0x80CC,     // viewer -> host, posted, DatetimeRecord
    OnGetScenes = 0x80CD,           // viewer -> host, sent; answer: scene list
    OnRequestCameraInfo = 0x80CE,   // viewer -> host, sent; answer: CameraInfoRecord
    SaveParameters = 0x80CF,        // viewer -> host, posted, SaveParametersRecord
    LoadParameters = 0x80D0,        // viewer -> host, sent with a request; answer: LoadParametersAnswer or none
    RemoveAttribute = 0x80D1,       // viewer -> host, posted, RemoveAttributeRecord
    ReleaseSharedBlock = 0x80D2,    // host -> viewer, sent
    ReopenSharedBlock = 0x80D3,     // host -> viewer, sent; answer: int64 size the viewer has mapped
    OnRequestShadowInfo = 0x80D4,   // viewer -> host, sent; answer: ShadowInfoRecord
};

// Session messages of the channel that stands in for the window handles:
// Hello (host -> viewer, posted) hands over the command block and the two events;
// Ready (viewer -> host, posted) says the viewer is up; CloseRequest (host -> viewer,
// sent) asks the viewer to close its main window.
enum class IpcSessionMessage : std::uint32_t {
    CloseRequest = 0x0010,
    Hello = 0x80E0,
    Ready = 0x80E1,
};
inline constexpr std::int32_t kHelloVersion = 1;
// Descriptors of Hello, in this order.
inline constexpr std::size_t kHelloBlockFd = 0, kHelloReadyEventFd = 1, kHelloDoneEventFd = 2, kHelloFdCount = 3;

struct CameraChangedRecord {
    static constexpr std::size_t kSize = 40;
    float eye[3] = {};
    float direction[3] = {};
    float up[3] = {};
    float fieldOfView = 0;
};

struct DatetimeRecord {
    static constexpr std::size_t kSize = 24;
    std::int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

struct CameraInfoRecord {
    static constexpr std::size_t kSize = 52;
    float eye[3] = {};
    float direction[3] = {};
    float up[3] = {};
    float fieldOfView = 0;
    float pivot[3] = {};
};

struct ShadowInfoRecord {
    static constexpr std::size_t kSize = 40;
    float northAngle = 0, latitude = 0, longitude = 0;
    std::int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::int32_t timeZone = 0;
};

// One stored view of the host. The name crosses as UTF-16 in 4096 code units with
// its NUL, so at most 4095 units of it arrive.
struct SceneRecord {
    static constexpr std::size_t kSize = 8272;
    static constexpr std::size_t kNameUnits = 4096;
    static constexpr std::size_t kEye = 8192, kDirection = 8204, kUp = 8216, kFieldOfView = 8228, kApplyDate = 8232,
                                 kDateTime = 8236, kLatitude = 8260, kLongitude = 8264, kExtra = 8268;
    std::u16string name;
    float eye[3] = {};
    float direction[3] = {};
    float up[3] = {};
    float fieldOfView = 0;
    bool applyDate = false;
    std::int32_t dateTime[6] = {};  // year, month, day, hour, minute, second
    float latitude = 0, longitude = 0, extra = 0;
};
namespace SceneList {
inline constexpr std::size_t kFirstRecordOffset = 0, kCount = 4, kRecords = 8;
// The most scenes a list may hold: as many as a model keeps presets, so that every
// scene can become a view (83 MB of records, well inside a message's payload). The
// extension refuses a longer list from the host, the decoder one from the wire.
inline constexpr std::size_t kMaxScenes = 10000;
}

struct SaveParametersRecord {
    static constexpr std::size_t kNameOffset = 0, kDataOffset = 4, kByteCount = 8, kName = 12;
    std::string name;
    std::vector<std::uint8_t> data;
};

struct LoadParametersRequest {
    static constexpr std::size_t kNameOffset = 0, kName = 4;
    std::string name;
};

struct LoadParametersAnswer {
    static constexpr std::size_t kDataOffset = 0, kByteCount = 4, kData = 8;
    std::vector<std::uint8_t> data;
};

struct RemoveAttributeRecord {
    static constexpr std::size_t kNameOffset = 0, kName = 4;
    std::string name;
};

std::vector<std::uint8_t> EncodeCameraChanged(const CameraChangedRecord& record);
std::vector<std::uint8_t> EncodeDatetime(const DatetimeRecord& record);
std::vector<std::uint8_t> EncodeCameraInfo(const CameraInfoRecord& record);
std::vector<std::uint8_t> EncodeShadowInfo(const ShadowInfoRecord& record);
std::vector<std::uint8_t> EncodeSceneList(std::span<const SceneRecord> scenes);
std::vector<std::uint8_t> EncodeSaveParameters(std::string_view name, std::span<const std::uint8_t> data);
std::vector<std::uint8_t> EncodeLoadParametersRequest(std::string_view name);
std::vector<std::uint8_t> EncodeLoadParametersAnswer(std::span<const std::uint8_t> data);
// The answer of a host whose load failed: a record that no decoder reads (its byte
// count is negative). "No data" would say that nothing is stored; this says the
// host answered and what it holds is unknown.
std::vector<std::uint8_t> EncodeUnreadableLoadParametersAnswer();
std::vector<std::uint8_t> EncodeRemoveAttribute(std::string_view name);

// Each decoder refuses (nullopt) a record whose length is not exactly what its
// fields say, whose offsets point outside it, or whose texts do not end inside it.
std::optional<CameraChangedRecord> DecodeCameraChanged(std::span<const std::uint8_t> bytes);
std::optional<DatetimeRecord> DecodeDatetime(std::span<const std::uint8_t> bytes);
std::optional<CameraInfoRecord> DecodeCameraInfo(std::span<const std::uint8_t> bytes);
std::optional<ShadowInfoRecord> DecodeShadowInfo(std::span<const std::uint8_t> bytes);
std::optional<std::vector<SceneRecord>> DecodeSceneList(std::span<const std::uint8_t> bytes);
std::optional<SaveParametersRecord> DecodeSaveParameters(std::span<const std::uint8_t> bytes);
std::optional<LoadParametersRequest> DecodeLoadParametersRequest(std::span<const std::uint8_t> bytes);
std::optional<LoadParametersAnswer> DecodeLoadParametersAnswer(std::span<const std::uint8_t> bytes);
std::optional<RemoveAttributeRecord> DecodeRemoveAttribute(std::span<const std::uint8_t> bytes);

// The NUL-terminated text that starts at offset, when it ends inside bytes.
std::optional<std::string_view> TerminatedText(std::span<const std::uint8_t> bytes, std::int64_t offset);

}  // namespace vl
