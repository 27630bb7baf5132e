#pragma once
// Runs part of a test in a child process as another user (a fork without exec: the test binary may lie
// in a folder other users cannot enter), for tests that root runs to act as real users.
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct RunAsIds {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};

// The body's result as the child's exit code; 120 when the ids could not be taken, -1 for a child that
// was killed.
inline int RunAs(const RunAsIds& ids, const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(ids.groups.size(), ids.groups.data()) != 0 || ::setgid(ids.gid) != 0 || ::setuid(ids.uid) != 0)
            ::_exit(120);
        ::_exit(body());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The text the body gives, as the other user made it: it comes back through a pipe. Nothing when the
// ids could not be taken or the child did not end well.
inline std::optional<std::string> ReportAs(const RunAsIds& ids, const std::function<std::string()>& body)
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe[0]);
        if (::setgroups(ids.groups.size(), ids.groups.data()) != 0 || ::setgid(ids.gid) != 0 || ::setuid(ids.uid) != 0)
            ::_exit(120);
        const std::string report = body();
        ::_exit(::write(pipe[1], report.data(), report.size()) == static_cast<ssize_t>(report.size()) ? 0 : 121);
    }
    ::close(pipe[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t n; pid > 0 && (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<size_t>(n));
    ::close(pipe[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return report;
}
