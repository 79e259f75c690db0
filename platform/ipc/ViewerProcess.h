#pragma once
// The viewer's process as the extension holds it: started with posix_spawn, watched
// with waitpid. A child that ends is reaped when the host loop next pumps (it polls
// the child's pidfd), when it is asked about, or at the next spawn, whether it is
// still held or was let go: no zombie is left behind.
//
// A process belongs to the process that started it. In a fork's child the copy of
// a ViewerProcess is not valid: it is never signalled, waited for or asked about
// there, and the child's list of children starts empty (an atfork handler), so
// nothing the child does reaches its parent's viewer.
//
// Threads: any thread may ask CurrentProcessId; the rest is used by one thread at
// a time (the host's).

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vl::ipc {

class ViewerProcess {
public:
    ViewerProcess() = default;
    ViewerProcess(ViewerProcess&& other) noexcept;
    ViewerProcess& operator=(ViewerProcess&& other) noexcept;
    ViewerProcess(const ViewerProcess&) = delete;
    ViewerProcess& operator=(const ViewerProcess&) = delete;
    ~ViewerProcess();  // lets the process go

    // The number the child finds the inherited descriptor under.
    static constexpr int kChildChannelFd = 3;

    // Starts program with the arguments (argv[0] is the program). inheritedFd reaches
    // the child as kChildChannelFd; standard input is /dev/null, standard output and
    // error are our standard error, and no other descriptor of ours is inherited.
    // Invalid on failure.
    static ViewerProcess Spawn(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                               int inheritedFd);

    // Started by this process, and not let go of.
    bool Valid() const;
    // -1 when not valid.
    int Id() const;
    // Still running; false once it has ended (it is reaped then) or cannot be queried.
    bool IsRunning();
    // The CPU time all its threads have used so far (user and system); nullopt
    // once it has ended or when the system does not tell.
    std::optional<std::chrono::nanoseconds> CpuTime() const;
    // Forgets the process; if it still runs it is reaped once it ends.
    void Release();
    // Ends the process at once and forgets it.
    void Kill();
    // Waits up to timeout for the process to end; true once it has (it is reaped then).
    bool WaitForEnd(std::chrono::milliseconds timeout);
    // Ends the process and forgets it: it is given grace to end by itself, then
    // terminated (SIGTERM, with SIGCONT so that a stopped one takes it), and killed
    // when it still runs grace later. Returns once it has ended, or reap after the
    // kill (one not reaped by then is reaped by the host loop).
    void End(std::chrono::milliseconds grace, std::chrono::milliseconds reap);

private:
    int pid_ = -1;
    int starter_ = -1;  // the process that started it
};

// The folder of the module (shared library or program) that holds this code.
std::filesystem::path ModuleFolder();
// getpid(), without its system call: read again in a fork's child.
int CurrentProcessId();
// The CPU time that every thread of process pid has used so far, user and system,
// in steps of the system's clock tick; nullopt when it has ended or cannot be read.
std::optional<std::chrono::nanoseconds> ReadCpuTime(int pid);

}  // namespace vl::ipc
