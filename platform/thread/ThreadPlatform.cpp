/*
 * Thin wrappers over Linux and glibc calls for thread priority, memory size, transparent large
 * pages and stack room, plus the code that gives the viewer its allocator settings.
 * ViewerEnvironment builds an environment with GLIBC_TUNABLES completed. RunWithViewerHeap checks
 * the running environment and, when a setting is absent, restarts the running binary with that
 * environment. AdviseLargePages calls AllowLargePages first, whose prctl runs once per process.
 */
#include "platform/thread/ThreadPlatform.h"

#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace vl::platform {

bool LowerCurrentThreadPriority() {
    // On Linux the nice value is per thread when addressed by thread id.
    const auto threadId = static_cast<id_t>(::syscall(SYS_gettid));
    // Sets the nice value to 2 outright rather than adding to it, so a second call leaves it at 2.
    return ::setpriority(PRIO_PROCESS, threadId, 2) == 0;
}

std::size_t PhysicalMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    // sysconf gives -1 when it cannot tell; either factor unknown yields 0.
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize);
}

// The static local makes the prctl run once, on the first call from any thread.
void AllowLargePages() {
    // Ruby turns large pages off for itself and for the processes it starts, the
    // viewer among them; the setting is the process's own to take back.
    static const bool allowed = ::prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0) == 0;
    (void)allowed;
}

void AdviseLargePages(void* data, std::size_t bytes) {
    AllowLargePages();
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (data == nullptr || pageSize <= 0) return;
    const auto page = static_cast<std::uintptr_t>(pageSize);
    // Rounds the start up and the end down to whole pages: with 4096-byte pages, data at 0x1010
    // and 0x3000 bytes advises 0x2000 up to 0x4000.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) / page * page;
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

std::optional<std::size_t> StackRoomLeft() {
    pthread_attr_t attributes;
    if (::pthread_getattr_np(::pthread_self(), &attributes) != 0) return std::nullopt;
    void* low = nullptr;
    std::size_t size = 0;
    const bool known = ::pthread_attr_getstack(&attributes, &low, &size) == 0;
    ::pthread_attr_destroy(&attributes);
    // The stack grows down from low + size; a frame outside it is on another stack.
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    const auto bottom = reinterpret_cast<std::uintptr_t>(low);
    if (!known || here < bottom || here >= bottom + size) return std::nullopt;
    // Measured from this function's own frame, which lies below the caller's, so the figure errs
    // low.
    return here - bottom;
}

namespace {

constexpr std::string_view kTunables = "GLIBC_TUNABLES=";
constexpr std::string_view kHeapSettings[] = {"glibc.malloc.hugetlb=1"};

// The setting's name with its "=".
std::string_view NameOf(std::string_view setting) { return setting.substr(0, setting.find('=') + 1); }

}  // namespace

std::vector<std::string> ViewerEnvironment(char* const* environment) {
    std::vector<std::string> result;
    std::string tunables;
    bool found = false;
    for (char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view variable = *entry;
        // Only the first GLIBC_TUNABLES entry is merged; any later one is copied through
        // unchanged.
        if (variable.starts_with(kTunables) && !found) {
            tunables = variable.substr(kTunables.size());
            found = true;
        } else {
            result.emplace_back(variable);
        }
    }
    for (const std::string_view setting : kHeapSettings) {
        // Matching on the name with its '=' keeps a value the environment already gives, such as
        // hugetlb=0, and adds nothing for that setting; added settings are joined with ':'.
        if (tunables.find(NameOf(setting)) != std::string::npos) continue;
        if (!tunables.empty()) tunables += ':';
        tunables += setting;
    }
    // The entry is always added, even for a null or empty environment, where it holds only the
    // heap settings.
    result.push_back(std::string(kTunables) + tunables);
    return result;
}

void RunWithViewerHeap(char** argv) {
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    bool all = tunables != nullptr;
    for (const std::string_view setting : kHeapSettings)
        all = all && std::string_view(tunables).find(NameOf(setting)) != std::string_view::npos;
    // Returning once every setting's name is present is what keeps the restarted process from
    // starting itself again.
    if (all) return;
    std::vector<std::string> variables = ViewerEnvironment(environ);
    std::vector<char*> pointers;
    // The pointers point into variables, which lives until execve, and the list ends with the null
    // entry execve expects.
    for (std::string& variable : variables) pointers.push_back(variable.data());
    pointers.push_back(nullptr);
    ::execve("/proc/self/exe", argv, pointers.data());  // returns only when it failed
}

}  // namespace vl::platform
