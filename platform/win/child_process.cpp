#include "platform/win/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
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

    std::string chunk(readChunk, '\0');
    for (;;) {
        if (stop) {
            if (stop()) {
                ::kill(pid, SIGKILL);
                break;
            }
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

    // A status that cannot be known (SIGCHLD ignored reaps the child itself, so waitpid fails) is
    // never taken for a clean exit: the code stays -1.
    int status = 0;
    pid_t waited;
    while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (waited != pid)
        return result;
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exitCode = 128 + WTERMSIG(status);
    return result;
}

}  // namespace win
