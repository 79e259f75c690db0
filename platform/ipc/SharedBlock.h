#pragma once
// The command block: an anonymous shared-memory file (memfd) mapped whole by both
// processes. It has no name; the other process gets its descriptor over the
// channel. Sealed against shrinking, so neither side can pull pages from under
// the other's mapping.

#include "UniqueFd.h"

#include <cstddef>
#include <cstdint>

namespace vl::ipc {

class SharedBlock {
public:
    SharedBlock() = default;
    SharedBlock(SharedBlock&& other) noexcept;
    SharedBlock& operator=(SharedBlock&& other) noexcept;
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;
    ~SharedBlock();

    // A new zeroed block of size bytes; invalid on failure.
    static SharedBlock Create(std::size_t size, std::size_t maxSize);
    // A block received from the other process, mapped whole; invalid when the
    // descriptor is not a shrink-sealed shared-memory file of 1..maxSize bytes.
    static SharedBlock Adopt(UniqueFd fd, std::size_t maxSize);

    bool Valid() const { return data_ != nullptr; }
    std::uint8_t* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    int Descriptor() const { return fd_.Get(); }

    // Extension: enlarge the file to size bytes, its memory taken at once, and remap.
    // Never shrinks. On failure the old mapping and size stay.
    bool Grow(std::size_t size);
    // Viewer: map the file's current whole size; on failure the old view stays.
    bool Remap();
    void Close();

private:
    void Map(UniqueFd fd, std::size_t size, std::size_t maxSize);

    UniqueFd fd_;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t maxSize_ = 0;
};

}  // namespace vl::ipc
