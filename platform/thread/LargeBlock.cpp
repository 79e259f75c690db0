#include "platform/thread/LargeBlock.h"

#include "platform/thread/ThreadPlatform.h"

#include <algorithm>
#include <cstdlib>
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

}  // namespace

void LargeBlock::Free::operator()(void* data) const { std::free(data); }

LargeBlock::LargeBlock(std::size_t bytes) {
    const std::size_t size = std::max(kLargePage, (bytes + kLargePage - 1) / kLargePage * kLargePage);
    void* data = std::aligned_alloc(kLargePage, size);
    if (data == nullptr) throw std::bad_alloc();
    data_.reset(data);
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
