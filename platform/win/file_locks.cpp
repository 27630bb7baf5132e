#include "platform/win/file_locks.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <thread>

namespace win::detail {
namespace {

struct flock ByteLock(short type, off_t offset)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = 1;
    return lock;
}

bool Conflict(int error)
{
    return error == EAGAIN || error == EACCES;
}

// One try of the lock, without waiting. False with errno set.
bool TryLock(int fd, off_t offset, short type)
{
    struct flock lock = ByteLock(type, offset);
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// The type of another's lock of the byte that a lock of type would meet; F_UNLCK when there is none.
short LockOfOthers(int fd, off_t offset, short type)
{
    struct flock probe = ByteLock(type, offset);
    return ::fcntl(fd, F_OFD_GETLK, &probe) == 0 ? probe.l_type : F_UNLCK;
}

// Whether another holds a lock of the byte that a lock of type would meet.
bool HeldByOthers(int fd, off_t offset, short type)
{
    return LockOfOthers(fd, offset, type) != F_UNLCK;
}

// Runs attempt (true once done, else false with errno set) again after short sleeps for as long as it fails
// with an error that busy() takes for a passing one, until the deadline. False with errno set: EWOULDBLOCK
// once the deadline passed. A signal handler that runs meanwhile does not end the sleeps early.
template <typename Busy, typename Attempt>
bool TryUntil(Deadline deadline, Busy busy, Attempt attempt)
{
    for (auto pause = std::chrono::microseconds(50);; pause = std::min(pause * 2, std::chrono::microseconds(2000))) {
        if (attempt())
            return true;
        if (!busy(errno))
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            errno = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    }
}

// Runs attempt (a lock taken, or false with errno set) until the deadline as LockByteWithin; once it met
// another's lock, the wait is shown to others meanwhile by a lock of signType on signByte.
template <typename Attempt>
bool LockShowingTheWait(int fd, off_t signByte, short signType, Deadline deadline, Attempt attempt)
{
    if (attempt())
        return true;
    if (!Conflict(errno))
        return false;
    TryLock(fd, signByte, signType);
    const bool taken = TryUntil(deadline, Conflict, attempt);
    const int error = errno;
    UnlockByte(fd, signByte);
    errno = error;
    return taken;
}

// Lets go of the write lock of byte. When others showed a wait on waitingByte, returns once one of them
// has a lock of byte, 20 ms at most: the waiters try again only after short sleeps, and a process that takes
// the lock again at once would otherwise keep them out for good.
void HandOver(int fd, off_t byte, off_t waitingByte)
{
    // A write lock meets any lock of the byte.
    const bool waited = HeldByOthers(fd, waitingByte, F_WRLCK);
    UnlockByte(fd, byte);
    if (!waited)
        return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    while (!HeldByOthers(fd, byte, F_WRLCK) && HeldByOthers(fd, waitingByte, F_WRLCK) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

}  // namespace

bool LockByteWithin(int fd, off_t offset, short type, Deadline deadline)
{
    return TryUntil(deadline, Conflict, [&] { return TryLock(fd, offset, type); });
}

void UnlockByte(int fd, off_t offset)
{
    struct flock lock = ByteLock(F_UNLCK, offset);
    ::fcntl(fd, F_OFD_SETLK, &lock);
}

bool TakeTurn(int fd, Deadline deadline)
{
    // The waiting byte is seen by the writer whose turn it is, as it ends its turn.
    return LockShowingTheWait(fd, kWaitingByte, F_RDLCK, deadline, [&] { return TryLock(fd, kTurnByte, F_WRLCK); });
}

void EndTurn(int fd)
{
    HandOver(fd, kTurnByte, kWaitingByte);
}

bool LockRewrite(int fd, Deadline deadline)
{
    // The byte of the readers before it first: new readers go in past the writer only while one of those still
    // holds it, so once the writer has it, it waits for the ones that went in past it alone.
    bool readersOut = false;
    const bool locked = LockShowingTheWait(fd, kPendingByte, F_WRLCK, deadline, [&] {
        readersOut = readersOut || TryLock(fd, kRewriteByte, F_WRLCK);
        return readersOut && TryLock(fd, kPassingByte, F_WRLCK);
    });
    if (!locked && readersOut) {
        const int error = errno;
        UnlockByte(fd, kRewriteByte);
        errno = error;
    }
    return locked;
}

void EndRewrite(int fd)
{
    UnlockByte(fd, kPassingByte);
    HandOver(fd, kRewriteByte, kReadingByte);
}

bool LockRead(int fd, Deadline deadline)
{
    // While a writer waits, a reader goes in past it only beside a reader that came before it: readers that
    // keep coming never open the way for one another, and the writer waits for one read more at most. A byte
    // that the readers before it let go of is the writer's, however long it takes to run. A reader cannot
    // tell one before it that never finishes (stopped, on a share that hangs, or one that may only read the
    // file and holds its lock) from a slow one, nor a stopped writer from one not run yet: past three
    // quarters of its wait it goes in past the writer all the same, unless the writer is rewriting already.
    // It only looks for the waiting writer's lock: one that may only read the file cannot hold readers back.
    const auto now = std::chrono::steady_clock::now();
    const Deadline givingWay = now + (deadline - now) * 3 / 4;
    return LockShowingTheWait(fd, kReadingByte, F_RDLCK, deadline, [&] {
        if (!HeldByOthers(fd, kPendingByte, F_RDLCK))
            return TryLock(fd, kRewriteByte, F_RDLCK);
        if (LockOfOthers(fd, kRewriteByte, F_WRLCK) == F_RDLCK || std::chrono::steady_clock::now() >= givingWay)
            return TryLock(fd, kPassingByte, F_RDLCK);
        errno = EAGAIN;
        return false;
    });
}

int OpenWithin(int dirFd, const char* name, int flags, Deadline deadline)
{
    int fd = -1;
    TryUntil(
        deadline, [](int error) { return error == EWOULDBLOCK; },
        [&] { return (fd = ::openat(dirFd, name, flags | O_NONBLOCK)) >= 0; });
    return fd;
}

}  // namespace win::detail
