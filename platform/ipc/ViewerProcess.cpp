#include "ViewerProcess.h"

#include "platform/thread/ThreadPlatform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <utility>

extern char** environ;

namespace vl::ipc {
namespace {

std::mutex releasedMutex;
std::vector<int> released;

// Reaps the released processes that have ended.
void ReapReleased() {
    std::lock_guard lock(releasedMutex);
    std::erase_if(released, [](int pid) {
        int status;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

}  // namespace

ViewerProcess::ViewerProcess(ViewerProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}

ViewerProcess& ViewerProcess::operator=(ViewerProcess&& other) noexcept {
    if (this != &other) {
        Release();
        pid_ = std::exchange(other.pid_, -1);
    }
    return *this;
}

ViewerProcess::~ViewerProcess() { Release(); }

ViewerProcess ViewerProcess::Spawn(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                   int inheritedFd) {
    ReapReleased();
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
    if (ok && pid > 0) process.pid_ = pid;
    return process;
}

bool ViewerProcess::IsRunning() {
    if (pid_ <= 0) return false;
    int status;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return true;
    pid_ = -1;  // ended and reaped, or no longer ours to ask about
    return false;
}

void ViewerProcess::Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    Release();
}

void ViewerProcess::Release() {
    if (pid_ <= 0) return;
    {
        std::lock_guard lock(releasedMutex);
        released.push_back(pid_);
    }
    pid_ = -1;
    ReapReleased();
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

int CurrentProcessId() { return static_cast<int>(::getpid()); }

}  // namespace vl::ipc
