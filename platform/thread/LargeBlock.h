#pragma once
// One block of memory for many records made at once (a bake's triangle records):
// aligned to large pages, advised for them, and touched by several threads before
// it is handed out. A first touch costs a page fault per page, and on one thread
// faulting in hundreds of megabytes of small pages takes seconds; a few large
// pages faulted side by side take a fraction of that. A block is a mapping of its
// own: from the heap, the slack of its alignment would sit in large pages of its
// own, faulted in by the heap's bookkeeping.

#include <cstddef>
#include <memory>

namespace vl::platform {

class LargeBlock {
public:
    LargeBlock() = default;
    // Throws std::bad_alloc when the memory cannot be had.
    explicit LargeBlock(std::size_t bytes);

    void* Data() const { return data_.get(); }
    std::size_t Size() const { return size_; }

private:
    struct Unmap {
        std::size_t size;
        void operator()(void* data) const;
    };
    std::unique_ptr<void, Unmap> data_;
    std::size_t size_ = 0;
};

}  // namespace vl::platform
