#include "platform/thread/LargeBlock.h"

#include "platform/thread/ThreadPlatform.h"

#include <sys/mman.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VL_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VL_LEAK_CHECKED 1
#endif
#ifdef VL_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace vl::platform {
namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;
constexpr std::size_t kSmallPage = 4096;
// Below this a block is touched by the caller alone.
constexpr std::size_t kTouchedAlone = std::size_t{16} << 20;

// The leak checker does not look into mappings of our own: pointers to heap
// memory held in a block (a mesh's arrays) would look lost.
void WatchForLeakCheck(void* data, std::size_t size) {
#ifdef VL_LEAK_CHECKED
    __lsan_register_root_region(data, size);
#else
    (void)data, (void)size;
#endif
}

void UnwatchForLeakCheck(void* data, std::size_t size) {
#ifdef VL_LEAK_CHECKED
    __lsan_unregister_root_region(data, size);
#else
    (void)data, (void)size;
#endif
}

}  // namespace

void LargeBlock::Unmap::operator()(void* data) const {
    UnwatchForLeakCheck(data, size);
    ::munmap(data, size);
}

LargeBlock::LargeBlock(std::size_t bytes) {
    if (bytes > std::numeric_limits<std::size_t>::max() / 2) throw std::bad_alloc();
    const std::size_t size = std::max(kLargePage, (bytes + kLargePage - 1) / kLargePage * kLargePage);
    // Mapped with a large page to spare, and cut to the aligned block.
    void* region = ::mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) throw std::bad_alloc();
    const auto begin = reinterpret_cast<std::uintptr_t>(region);
    const auto start = (begin + kLargePage - 1) / kLargePage * kLargePage;
    if (start > begin) ::munmap(region, start - begin);
    if (begin + kLargePage > start) ::munmap(reinterpret_cast<void*>(start + size), begin + kLargePage - start);
    void* data = reinterpret_cast<void*>(start);
    WatchForLeakCheck(data, size);
    data_ = std::unique_ptr<void, Unmap>(data, Unmap{size});
    size_ = size;
    AdviseLargePages(data, size);
    auto* bytesOf = static_cast<char*>(data);
    // One write per small page is the first touch; threads take whole large pages each.
    auto touch = [bytesOf](std::size_t from, std::size_t to) {
        for (std::size_t at = from; at < to; at += kSmallPage) bytesOf[at] = 0;
    };
    const std::size_t pages = size / kLargePage;
    const std::size_t helpers =
        size < kTouchedAlone ? 0 : std::min<std::size_t>(pages, std::max(1u, std::thread::hardware_concurrency())) - 1;
    std::vector<std::thread> threads;
    const std::size_t share = (pages + helpers) / (helpers + 1);
    std::size_t first = 0;
    for (std::size_t k = 0; k < helpers && first + share < pages; ++k, first += share) {
        try {
            threads.emplace_back(touch, first * kLargePage, (first + share) * kLargePage);
        } catch (const std::system_error&) {
            break;  // this thread touches the rest
        }
    }
    touch(first * kLargePage, size);
    for (std::thread& thread : threads) thread.join();
}

}  // namespace vl::platform
