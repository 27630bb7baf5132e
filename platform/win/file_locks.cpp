#include "platform/win/file_locks.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>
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

void Wake(int) {}

// The real-time signal that ends a wait for a lock at its deadline, 0 when there is none. It is one that
// nobody else handles, taken once and kept; its handler does nothing and lets the wait end with EINTR.
int WakeSignal()
{
    static const int signal = [] {
        for (int s = SIGRTMAX; s >= SIGRTMIN; --s) {
            struct sigaction old {};
            if (::sigaction(s, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL)
                continue;
            struct sigaction wake {};
            wake.sa_handler = Wake;
            ::sigemptyset(&wake.sa_mask);
            if (::sigaction(s, &wake, nullptr) == 0)
                return s;
        }
        return 0;
    }();
    return signal;
}

// A timer that sends the wake signal to this thread alone at the deadline, and again every few
// milliseconds after it, in case the first one came just before the wait began.
class DeadlineAlarm {
public:
    DeadlineAlarm(Deadline deadline, int signal)
    {
        sigevent event{};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = signal;
        event._sigev_un._tid = ::gettid();
        if (::timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0)
            return;
        // steady_clock counts CLOCK_MONOTONIC's time.
        const auto since = std::max(deadline.time_since_epoch(), std::chrono::steady_clock::duration(1));
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
        itimerspec when{};
        when.it_value = {static_cast<time_t>(seconds.count()),
                         static_cast<long>(std::chrono::nanoseconds(since - seconds).count())};
        when.it_interval = {0, 5'000'000};
        if (::timer_settime(timer_, TIMER_ABSTIME, &when, nullptr) != 0) {
            ::timer_delete(timer_);
            return;
        }
        armed_ = true;
        sigset_t wake;
        ::sigemptyset(&wake);
        ::sigaddset(&wake, signal);
        ::pthread_sigmask(SIG_UNBLOCK, &wake, &mask_);
    }
    ~DeadlineAlarm()
    {
        if (!armed_)
            return;
        const int saved = errno;
        ::timer_delete(timer_);
        ::pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
        errno = saved;
    }
    DeadlineAlarm(const DeadlineAlarm&) = delete;
    DeadlineAlarm& operator=(const DeadlineAlarm&) = delete;

    bool Armed() const { return armed_; }

private:
    timer_t timer_{};
    sigset_t mask_{};
    bool armed_ = false;
};

bool Conflict(int error)
{
    return error == EAGAIN || error == EACCES;
}

// One try of the lock, waiting in the kernel when wait is set. False with errno set.
bool TryLock(int fd, off_t offset, short type, bool wait)
{
    struct flock lock = ByteLock(type, offset);
    return ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0;
}

// After a try that failed with `error`, whether to try again; errno is EWOULDBLOCK once the deadline passed.
bool TryAgain(int error, Deadline deadline)
{
    if (!Conflict(error) && error != EINTR)
        return false;
    if (std::chrono::steady_clock::now() < deadline)
        return true;
    errno = EWOULDBLOCK;
    return false;
}

}  // namespace

bool LockByteWithin(int fd, off_t offset, short type, Deadline deadline)
{
    if (TryLock(fd, offset, type, false))
        return true;
    if (!TryAgain(errno, deadline))
        return false;
    if (const int signal = WakeSignal(); signal != 0) {
        DeadlineAlarm alarm(deadline, signal);
        // The alarm's signal ends the kernel's wait with EINTR at the deadline.
        while (alarm.Armed()) {
            if (TryLock(fd, offset, type, true))
                return true;
            if (errno != EINTR || !TryAgain(errno, deadline))
                return false;
        }
    }
    // No timer to be had: the lock is tried again after short sleeps.
    for (auto pause = std::chrono::milliseconds(1);; pause = std::min(pause * 2, std::chrono::milliseconds(4))) {
        std::this_thread::sleep_for(pause);
        if (TryLock(fd, offset, type, false))
            return true;
        if (!TryAgain(errno, deadline))
            return false;
    }
}

void UnlockByte(int fd, off_t offset)
{
    struct flock lock = ByteLock(F_UNLCK, offset);
    ::fcntl(fd, F_OFD_SETLK, &lock);
}

bool TakeTurn(int fd, Deadline deadline)
{
    if (TryLock(fd, kTurnByte, F_WRLCK, false))
        return true;
    if (!Conflict(errno))
        return false;
    // Seen by the writer whose turn it is, as it ends its turn.
    TryLock(fd, kWaitingByte, F_RDLCK, false);
    const bool taken = LockByteWithin(fd, kTurnByte, F_WRLCK, deadline);
    const int error = errno;
    UnlockByte(fd, kWaitingByte);
    errno = error;
    return taken;
}

void EndTurn(int fd)
{
    // Another's lock of a byte, as F_OFD_GETLK finds it for a write lock.
    auto heldByOthers = [fd](off_t byte) {
        struct flock probe = ByteLock(F_WRLCK, byte);
        return ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    };
    const bool waited = heldByOthers(kWaitingByte);
    UnlockByte(fd, kTurnByte);
    if (!waited)
        return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    while (!heldByOthers(kTurnByte) && heldByOthers(kWaitingByte) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

int OpenWithin(int dirFd, const char* name, int flags, Deadline deadline)
{
    for (auto pause = std::chrono::milliseconds(1);; pause = std::min(pause * 2, std::chrono::milliseconds(16))) {
        const int fd = ::openat(dirFd, name, flags | O_NONBLOCK);
        if (fd >= 0 || errno != EWOULDBLOCK)
            return fd;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            errno = EWOULDBLOCK;
            return -1;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    }
}

}  // namespace win::detail
