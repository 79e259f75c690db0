/*
 * Checks two platform helpers. ViewerEnvironment copies a null-terminated environment array and
 * adds glibc.malloc.hugetlb=1 to GLIBC_TUNABLES, unless a hugetlb setting is already there.
 * LargeBlock must return memory rounded up to whole 2 MiB pages and aligned to 2 MiB. The
 * environment test builds a char* array over owned strings. It then checks that exactly one
 * GLIBC_TUNABLES entry comes back and that every other given variable survives. The block test
 * writes every byte, so the whole reported size must be usable.
 */
#include "platform/thread/LargeBlock.h"
#include "platform/thread/ThreadPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace vl::platform;

TEST(ThreadPlatform, ViewerEnvironmentPutsTheHeapOnLargePagesAndKeepsTheRest) {
    struct Case {
        std::vector<std::string> given;
        std::string tunables;  // what GLIBC_TUNABLES becomes
    };
    const Case cases[] = {
        {{"HOME=/home/u"}, "GLIBC_TUNABLES=glibc.malloc.hugetlb=1"},
        {{"GLIBC_TUNABLES="}, "GLIBC_TUNABLES=glibc.malloc.hugetlb=1"},
        {{"GLIBC_TUNABLES=glibc.malloc.check=3", "HOME=/home/u"},
         "GLIBC_TUNABLES=glibc.malloc.check=3:glibc.malloc.hugetlb=1"},
        // A user's own choice stays.
        {{"GLIBC_TUNABLES=glibc.malloc.hugetlb=0"}, "GLIBC_TUNABLES=glibc.malloc.hugetlb=0"},
        {{"GLIBC_TUNABLES=glibc.malloc.arena_max=4:glibc.malloc.hugetlb=2"},
         "GLIBC_TUNABLES=glibc.malloc.arena_max=4:glibc.malloc.hugetlb=2"},
    };
    for (const Case& c : cases) {
        // storage owns the strings, so the char* pointers in environment stay valid while
        // ViewerEnvironment reads them.
        std::vector<std::string> storage = c.given;
        std::vector<char*> environment;
        for (std::string& variable : storage) environment.push_back(variable.data());
        // The array ends in nullptr, as a C environment does.
        environment.push_back(nullptr);
        const std::vector<std::string> result = ViewerEnvironment(environment.data());
        int tunables = 0;
        for (const std::string& variable : result) {
            if (variable.starts_with("GLIBC_TUNABLES=")) {
                ++tunables;
                EXPECT_EQ(variable, c.tunables);
            }
        }
        // Exactly one entry: an empty GLIBC_TUNABLES= is replaced, not duplicated. The expected
        // text names the failing case.
        EXPECT_EQ(tunables, 1) << c.tunables;
        for (const std::string& variable : c.given) {
            if (!variable.starts_with("GLIBC_TUNABLES=")) {
                EXPECT_NE(std::find(result.begin(), result.end(), variable), result.end()) << variable;
            }
        }
    }
    // Even with no environment at all, the one tunables entry is produced.
    EXPECT_EQ(ViewerEnvironment(nullptr),
              std::vector<std::string>{"GLIBC_TUNABLES=glibc.malloc.hugetlb=1"});
}

TEST(ThreadPlatform, LargeBlocksAreWholeAlignedLargePages) {
    // 2 << 20 is 2,097,152 bytes, one 2 MiB page.
    constexpr std::size_t kLargePage = std::size_t{2} << 20;
    // Small, one large page exactly, and large enough to be touched on several threads.
    for (const std::size_t bytes : {std::size_t{1}, kLargePage, 40 * kLargePage + 5}) {
        const LargeBlock block(bytes);
        ASSERT_NE(block.Data(), nullptr) << bytes;
        EXPECT_GE(block.Size(), bytes);
        EXPECT_EQ(block.Size() % kLargePage, 0u) << bytes;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.Data()) % kLargePage, 0u) << bytes;
        auto* data = static_cast<unsigned char*>(block.Data());
        std::memset(data, 0xA5, block.Size());
        EXPECT_EQ(data[0], 0xA5);
        EXPECT_EQ(data[block.Size() - 1], 0xA5);
    }
    // A default-constructed block holds no memory.
    EXPECT_EQ(LargeBlock().Data(), nullptr);
}
