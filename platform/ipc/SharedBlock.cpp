/*
 * Shares memory between the host and the viewer through a memfd mapped MAP_SHARED in both. One
 * side Creates the block and passes its descriptor; the other side Adopts it, accepting only a
 * file sealed against shrinking within maxSize. The creator Grows the file, and the other side
 * picks up the new size by calling Remap, which maps the file again at its current length.
 */
#include "SharedBlock.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace vl::ipc {
namespace {

std::uint8_t* MapWhole(int fd, std::size_t size) {
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
}

bool FileSize(int fd, std::size_t& size) {
    struct stat st {};
    // Only a regular file is accepted, and its size is taken as the length to map.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return false;
    size = static_cast<std::size_t>(st.st_size);
    return true;
}

}  // namespace

SharedBlock::SharedBlock(SharedBlock&& other) noexcept
    : fd_(std::move(other.fd_)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      maxSize_(other.maxSize_) {}

SharedBlock& SharedBlock::operator=(SharedBlock&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::move(other.fd_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        maxSize_ = other.maxSize_;
    }
    return *this;
}

SharedBlock::~SharedBlock() { Close(); }

SharedBlock SharedBlock::Create(std::size_t size, std::size_t maxSize) {
    SharedBlock block;
    if (size == 0 || size > maxSize) return block;
    // F_SEAL_SHRINK keeps either side from cutting the file under the other's mapping, where an
    // access past the end would fault. F_SEAL_SEAL blocks any further seal, such as one against
    // growth, so Grow stays possible.
    UniqueFd fd(::memfd_create("VL_Shared1", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!fd || ::ftruncate(fd.Get(), static_cast<off_t>(size)) != 0 ||
        ::fcntl(fd.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL) != 0)
        return block;
    block.Map(std::move(fd), size, maxSize);
    return block;
}

SharedBlock SharedBlock::Adopt(UniqueFd fd, std::size_t maxSize) {
    SharedBlock block;
    std::size_t size = 0;
    if (!fd || !FileSize(fd.Get(), size) || size == 0 || size > maxSize) return block;
    const int seals = ::fcntl(fd.Get(), F_GET_SEALS);
    // Without the shrink seal, the sender could still cut the file while this process reads the
    // mapping.
    if (seals < 0 || !(seals & F_SEAL_SHRINK)) return block;
    block.Map(std::move(fd), size, maxSize);
    return block;
}

void SharedBlock::Map(UniqueFd fd, std::size_t size, std::size_t maxSize) {
    data_ = MapWhole(fd.Get(), size);
    // On a failed mmap the block stays invalid, and the descriptor is not kept.
    if (data_ == nullptr) return;
    fd_ = std::move(fd);
    size_ = size;
    maxSize_ = maxSize;
}

bool SharedBlock::Grow(std::size_t size) {
    if (!Valid() || size > maxSize_) return false;
    // A block never shrinks: a smaller size is already satisfied.
    if (size <= size_) return true;
    // Allocated now rather than on first touch: without the memory, growth fails
    // here instead of a later write faulting in either process.
    if (::fallocate(fd_.Get(), 0, 0, static_cast<off_t>(size)) != 0) return false;
    void* p = ::mremap(data_, size_, size, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) return false;
    data_ = static_cast<std::uint8_t*>(p);
    size_ = size;
    return true;
}

bool SharedBlock::Remap() {
    std::size_t size = 0;
    if (!fd_ || !FileSize(fd_.Get(), size) || size == 0 || size > maxSize_) return false;
    // Same size and already mapped: nothing to do.
    if (size == size_ && data_ != nullptr) return true;
    // The new mapping is made before the old one is released, so a failure leaves the old mapping
    // usable.
    std::uint8_t* fresh = MapWhole(fd_.Get(), size);
    if (fresh == nullptr) return false;
    if (data_ != nullptr) ::munmap(data_, size_);
    data_ = fresh;
    size_ = size;
    return true;
}

void SharedBlock::Close() {
    if (data_ != nullptr) ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
    fd_.Reset();
}

}  // namespace vl::ipc
