#pragma once
// A child process that a test ends in any case. It is asked to end with SIGTERM first, so that a server
// such as Xvfb removes its socket and lock from /tmp; only one that is still there after a few seconds
// is killed.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <thread>

struct ChildGuard {
    pid_t pid = -1;

    ChildGuard() = default;
    explicit ChildGuard(pid_t child) : pid(child) {}
    ChildGuard(const ChildGuard&) = delete;
    ChildGuard& operator=(const ChildGuard&) = delete;
    ~ChildGuard()
    {
        if (pid <= 0)
            return;
        ::kill(pid, SIGTERM);
        if (!End(std::chrono::seconds(5))) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // The wait status once it has ended within `limit`; nothing when it is still running.
    std::optional<int> End(std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        do {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < end);
        return std::nullopt;
    }
};
