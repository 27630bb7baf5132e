#pragma once
// Another process that holds the writers' lock of files: flock on each file's folder, where the INI
// writer takes it, and on the file itself.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

class LockHolder {
public:
    // The locks are held until the holder goes, or, given holdFor, until that time has passed.
    explicit LockHolder(const std::vector<std::string>& files,
                        std::chrono::milliseconds holdFor = std::chrono::milliseconds::zero())
    {
        std::vector<std::string> paths;
        for (const std::string& file : files) {
            paths.push_back(std::filesystem::path(file).parent_path().string());
            paths.push_back(file);
        }
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            throw std::system_error(errno, std::generic_category(), "pipe");
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::system_error(errno, std::generic_category(), "fork");
        if (pid_ == 0) {
            // Only async-signal-safe calls here: the test process may run other threads.
            ::close(ready[0]);
            for (const std::string& path : paths) {
                const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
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
