#include "platform/win/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace win {
namespace {

// How long a child is waited for between two questions to the caller whether it should stop.
constexpr int kStopPollMs = 100;

std::vector<char*> CStrings(const std::vector<std::string>& texts)
{
    std::vector<char*> out;
    for (const std::string& t : texts)
        out.push_back(const_cast<char*>(t.c_str()));
    out.push_back(nullptr);
    return out;
}

}  // namespace

ChildResult RunChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                            const std::vector<std::string>& environment, size_t readChunk,
                            const std::function<bool()>& stop)
{
    ChildResult result;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);

    std::vector<char*> argv = CStrings(arguments);
    std::vector<char*> envp = CStrings(environment);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // Our copy of the write end goes at once, so the read sees the end when the child closes its own.
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        result.output = std::strerror(rc);
        return result;
    }
    result.started = true;
    // The child's end, to wait for between two questions once its output is closed. Without it (a
    // child already reaped, or no descriptor to spare) that wait is a plain pause. The system call
    // itself, as some C libraries declare its wrapper for C alone.
    const int ended = stop ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1;

    bool killed = false;
    const auto stopped = [&] {
        killed = stop();
        if (killed)
            ::kill(pid, SIGKILL);
        return killed;
    };

    std::string chunk(readChunk, '\0');
    for (;;) {
        if (stop) {
            if (stopped())
                break;
            // A signal to us ends the wait early, though not always in this thread.
            pollfd ready = {fds[0], POLLIN, 0};
            const int polled = ::poll(&ready, 1, kStopPollMs);
            if (polled == 0 || (polled < 0 && errno == EINTR))
                continue;
        }
        ssize_t n = ::read(fds[0], chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        result.output.append(chunk.data(), static_cast<size_t>(n));
    }
    ::close(fds[0]);

    // A child may close its output long before it ends: the caller is asked on until it has ended.
    int status = 0;
    pid_t waited = 0;
    while (stop && !killed && (waited = ::waitpid(pid, &status, WNOHANG)) == 0 && !stopped()) {
        pollfd end = {ended, POLLIN, 0};
        ::poll(&end, 1, kStopPollMs);
    }
    if (ended >= 0)
        ::close(ended);

    // A status that cannot be known (SIGCHLD ignored reaps the child itself, so waitpid fails) is
    // never taken for a clean exit: the code stays -1.
    while (waited == 0 && (waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR)
        waited = 0;
    if (waited != pid)
        return result;
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exitCode = 128 + WTERMSIG(status);
    return result;
}

}  // namespace win
