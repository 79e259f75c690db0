/*
 * Takes a new descriptor, closing the old one unless both numbers match.
 */
#include "UniqueFd.h"

#include <unistd.h>

namespace vl::ipc {

void UniqueFd::Reset(int fd) {
    if (fd_ >= 0 && fd_ != fd) ::close(fd_);
    fd_ = fd;
}

}  // namespace vl::ipc
