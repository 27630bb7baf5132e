#pragma once
// Another process that holds the writers' lock of files, as a writer that takes its turn on each of them.
#include "platform/win/file_locks.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>
#include <vector>

class LockHolder {
public:
    // The locks are held until the holder goes, or, given holdFor, until that time has passed.
    explicit LockHolder(const std::vector<std::string>& files,
                        std::chrono::milliseconds holdFor = std::chrono::milliseconds::zero())
    {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            throw std::system_error(errno, std::generic_category(), "pipe");
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::system_error(errno, std::generic_category(), "fork");
        if (pid_ == 0) {
            // Only async-signal-safe calls here: the test process may run other threads.
            ::close(ready[0]);
            for (const std::string& file : files) {
                struct flock turn {};
                turn.l_type = F_WRLCK;
                turn.l_whence = SEEK_SET;
                turn.l_start = win::detail::kTurnByte;
                turn.l_len = 1;
                const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
                if (fd < 0 || ::fcntl(fd, F_OFD_SETLKW, &turn) != 0)
                    ::_exit(1);
            }
            if (::write(ready[1], "x", 1) != 1)
                ::_exit(1);
            if (holdFor == std::chrono::milliseconds::zero()) {
                for (;;)
                    ::pause();
            }
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(holdFor);
            timespec wait{static_cast<time_t>(seconds.count()),
                          static_cast<long>(std::chrono::nanoseconds(holdFor - seconds).count())};
            while (::nanosleep(&wait, &wait) != 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        EXPECT_EQ(::read(ready[0], &byte, 1), 1) << "the holder took no lock";
        ::close(ready[0]);
    }
    ~LockHolder()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

private:
    pid_t pid_ = -1;
};
