#include "ViewerProcess.h"

#include "PollWait.h"
#include "UniqueFd.h"
#include "platform/hostloop/HostLoop.h"
#include "platform/thread/ThreadPlatform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

extern char** environ;

namespace vl::ipc {
namespace {

// Every child started here and not reaped yet. Each has a pidfd, which turns
// readable when the child ends; the host loop polls them (one epoll descriptor for
// all), so an ended child is reaped as soon as the host pumps its messages, even
// when nobody asks about it. Every wait for a child happens here under the lock
// and only for a listed pid: a pid stays listed until its child is reaped, so the
// number cannot have passed to another process meanwhile.
//
// A fork's child has no children of its parent's: it starts with a list of its own,
// and lets the parent's pidfds and epoll descriptor go unused (the parent's list,
// its lock perhaps held by a thread that the fork left behind, is never touched).
class Children final : public hostloop::Receiver {
public:
    // Never destroyed: the host loop may poll it until the process ends.
    static Children& Get() {
        static const bool watched = [] {
            current_ = new Children;
            return ::pthread_atfork(nullptr, nullptr, [] { current_ = new Children; }) == 0;
        }();
        static_cast<void>(watched);
        return *current_;
    }

    void Track(pid_t pid) {
        hostloop::Register(this);
        std::lock_guard lock(mutex_);
        // By number: this C library's header declares pidfd_open without C linkage.
        UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
        if (pidfd.Valid()) {
            if (!epoll_.Valid()) {
                epoll_.Reset(::epoll_create1(EPOLL_CLOEXEC));
                pollFd_ = epoll_.Get();
            }
            epoll_event event {};
            event.events = EPOLLIN;
            event.data.u64 = static_cast<std::uint64_t>(pid);
            // Without the watch the child is still reaped by the next ask or spawn.
            if (!epoll_.Valid() || ::epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, pidfd.Get(), &event) != 0) pidfd.Reset();
        }
        tracked_[pid] = std::move(pidfd);
        Counted();
    }

    // True once the child has ended (it is reaped then), or when it is not ours.
    bool Ended(pid_t pid) {
        std::lock_guard lock(mutex_);
        return EndedLocked(pid);
    }

    // Sends the signal only to a child not yet reaped.
    void Signal(pid_t pid, int signal) {
        std::lock_guard lock(mutex_);
        if (tracked_.contains(pid)) ::kill(pid, signal);
    }

    // A copy of the child's pidfd (readable once it ends); invalid when it is not
    // listed or has none.
    UniqueFd EndDescriptor(pid_t pid) {
        std::lock_guard lock(mutex_);
        const auto it = tracked_.find(pid);
        if (it == tracked_.end() || !it->second.Valid()) return UniqueFd();
        return UniqueFd(::fcntl(it->second.Get(), F_DUPFD_CLOEXEC, 0));
    }

    // Read only while the child is listed: its number cannot name another process then.
    std::optional<std::chrono::nanoseconds> CpuTime(pid_t pid) {
        std::lock_guard lock(mutex_);
        if (!tracked_.contains(pid)) return std::nullopt;
        return ReadCpuTime(pid);
    }

    void ReapEnded() {
        std::lock_guard lock(mutex_);
        for (auto it = tracked_.begin(); it != tracked_.end();) {
            const pid_t pid = (it++)->first;  // EndedLocked may erase it
            EndedLocked(pid);
        }
    }

    int PollDescriptor() const override { return watched_ > 0 ? pollFd_.load() : -1; }
    bool HasQueued() const override { return false; }
    void Dispatch() override { ReapEnded(); }

private:
    bool EndedLocked(pid_t pid) {
        const auto it = tracked_.find(pid);
        if (it == tracked_.end()) return true;
        int status;
        pid_t r;
        do {
            r = ::waitpid(pid, &status, WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == 0) return false;
        // Ended and reaped, or reaped by someone else (ECHILD): either way gone.
        tracked_.erase(it);  // closing its pidfd takes it out of the epoll set
        Counted();
        return true;
    }

    void Counted() {
        int watched = 0;
        for (const auto& [pid, pidfd] : tracked_) watched += pidfd.Valid() ? 1 : 0;
        watched_ = watched;
    }

    static inline std::atomic<Children*> current_ {nullptr};

    std::mutex mutex_;
    std::map<pid_t, UniqueFd> tracked_;
    UniqueFd epoll_;
    std::atomic<int> pollFd_ {-1};
    std::atomic<int> watched_ {0};
};

// Read once and again in a fork's child (getpid is a system call; ownership is
// asked at every command).
std::atomic<int> processId {0};

void ReadProcessId() { processId.store(static_cast<int>(::getpid()), std::memory_order_relaxed); }

}  // namespace

std::optional<std::chrono::nanoseconds> ReadCpuTime(int pid) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    const UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) return std::nullopt;
    char text[1024];
    ssize_t size;
    do {
        size = ::read(fd.Get(), text, sizeof text - 1);
    } while (size < 0 && errno == EINTR);
    if (size <= 0) return std::nullopt;
    text[size] = '\0';
    // The name in parentheses may hold spaces and parentheses: the fields start after the last ')'.
    const char* at = std::strrchr(text, ')');
    if (at == nullptr) return std::nullopt;
    char state = 0;
    unsigned long long user = 0, system = 0;
    // state, then ten fields up to utime and stime (the 14th and 15th of the line).
    if (std::sscanf(at + 1, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &state, &user, &system) != 3)
        return std::nullopt;
    if (state == 'Z' || state == 'X') return std::nullopt;
    static const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (ticksPerSecond <= 0) return std::nullopt;
    return std::chrono::nanoseconds(static_cast<std::int64_t>((user + system) * (1000000000ull / ticksPerSecond)));
}

ViewerProcess::ViewerProcess(ViewerProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), starter_(other.starter_) {}

ViewerProcess& ViewerProcess::operator=(ViewerProcess&& other) noexcept {
    if (this != &other) {
        Release();
        pid_ = std::exchange(other.pid_, -1);
        starter_ = other.starter_;
    }
    return *this;
}

bool ViewerProcess::Valid() const { return pid_ > 0 && starter_ == CurrentProcessId(); }

int ViewerProcess::Id() const { return Valid() ? pid_ : -1; }

ViewerProcess::~ViewerProcess() { Release(); }

ViewerProcess ViewerProcess::Spawn(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                   int inheritedFd) {
    Children::Get().ReapEnded();
    ViewerProcess process;
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return process;
    // The child gets the channel under its fixed number, no standard input, our
    // standard error for its diagnostics (also as its output, so a host whose output
    // is a pipe sees its end when the host ends), and nothing else of ours.
    const bool haveStderr = ::fcntl(STDERR_FILENO, F_GETFD) != -1;
    bool ok = (inheritedFd < 0 || posix_spawn_file_actions_adddup2(&actions, inheritedFd, kChildChannelFd) == 0) &&
              posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
              (haveStderr ? posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO)
                          : posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0)) == 0 &&
              (haveStderr || posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO) == 0) &&
              posix_spawn_file_actions_addclosefrom_np(&actions, inheritedFd < 0 ? kChildChannelFd
                                                                                 : kChildChannelFd + 1) == 0;
    // Our environment, and the viewer's heap on large pages.
    std::vector<std::string> variables = platform::ViewerEnvironment(environ);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (ok) ok = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (ok && pid > 0) {
        process.pid_ = pid;
        process.starter_ = CurrentProcessId();
        Children::Get().Track(pid);
    }
    return process;
}

bool ViewerProcess::IsRunning() {
    if (!Valid()) return false;
    if (!Children::Get().Ended(pid_)) return true;
    pid_ = -1;  // ended and reaped, or no longer ours to ask about
    return false;
}

std::optional<std::chrono::nanoseconds> ViewerProcess::CpuTime() const {
    if (!Valid()) return std::nullopt;
    return Children::Get().CpuTime(pid_);
}

void ViewerProcess::Kill() {
    if (!Valid()) return Release();
    Children::Get().Signal(pid_, SIGKILL);
    Release();
}

bool ViewerProcess::WaitForEnd(std::chrono::milliseconds timeout) {
    if (!IsRunning()) return true;
    const UniqueFd ended = Children::Get().EndDescriptor(pid_);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return !IsRunning();
        if (ended.Valid()) {
            pollfd fd {ended.Get(), POLLIN, 0};
            PollUntil(&fd, 1, left);
        } else {
            // Without a pidfd the child is asked about in short steps.
            pollfd none {-1, 0, 0};
            PollUntil(&none, 1, std::min(left, std::chrono::milliseconds(10)));
        }
        if (!IsRunning()) return true;
    }
}

void ViewerProcess::End(std::chrono::milliseconds grace, std::chrono::milliseconds reap) {
    if (Valid() && !WaitForEnd(grace)) {
        Children::Get().Signal(pid_, SIGTERM);
        Children::Get().Signal(pid_, SIGCONT);
        if (!WaitForEnd(grace)) {
            Children::Get().Signal(pid_, SIGKILL);
            WaitForEnd(reap);
        }
    }
    Release();
}

void ViewerProcess::Release() {
    if (pid_ <= 0) return;
    const bool ours = Valid();
    pid_ = -1;
    if (ours) Children::Get().ReapEnded();
}

std::filesystem::path ModuleFolder() {
    Dl_info info {};
    std::error_code error;
    if (::dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) != 0 && info.dli_fname != nullptr &&
        info.dli_fname[0] == '/') {
        const auto path = std::filesystem::canonical(info.dli_fname, error);
        if (!error) return path.parent_path();
    }
    // Code linked into the program itself is named by the program's path.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self.parent_path();
}

int CurrentProcessId() {
    static const bool watched = [] {
        ReadProcessId();
        return ::pthread_atfork(nullptr, nullptr, ReadProcessId) == 0;
    }();
    static_cast<void>(watched);
    return processId.load(std::memory_order_relaxed);
}

}  // namespace vl::ipc
