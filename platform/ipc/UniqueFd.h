/*
 * Holds one descriptor number, with -1 meaning none; a move hands it over and leaves the source at
 * -1, Release gives it up unclosed, and Reset or destruction closes it.
 */
#pragma once
// An owned file descriptor: closed when dropped.

#include <utility>

namespace vl::ipc {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }

    int Get() const { return fd_; }
    // Any negative number counts as holding nothing.
    bool Valid() const { return fd_ >= 0; }
    explicit operator bool() const { return Valid(); }
    int Release() { return std::exchange(fd_, -1); }
    void Reset(int fd = -1);

private:
    int fd_ = -1;
};

}  // namespace vl::ipc
