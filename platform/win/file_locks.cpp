#include "platform/win/file_locks.h"

#include <sys/file.h>
#include <algorithm>
#include <cerrno>
#include <thread>

namespace win::detail {

// The waits grow from 1 ms to 4 ms, so writers that take turns on a busy file are not slowed much and a
// lock held for good is given up on.
bool LockWithin(int fd, int operation, Deadline deadline)
{
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline) {
            errno = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(4));
    }
}

}  // namespace win::detail
