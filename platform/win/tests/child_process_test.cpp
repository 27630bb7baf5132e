#include "platform/win/child_process.h"
#include "platform/win/tests/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace win;
using namespace std::chrono_literals;

TEST(ChildProcess, OutputEnvironmentAndExitCodes)
{
    // Output larger than a pipe's buffer, both streams into one, read in small chunks.
    ChildResult r = RunChildProcess("/bin/sh",
                                    {"sh", "-c",
                                     "head -c 200000 /dev/zero | tr '\\0' x; echo; echo err >&2; "
                                     "echo \"[$CTBPATH][$HOME]\"; read x; exit 3"},
                                    {"CTBPATH=/db path"}, 200);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.output.size(), 200000u + 1 + 4 + 13);
    EXPECT_NE(r.output.find("err\n[/db path][]\n"), std::string::npos);  // nothing of our environment

    // An argument with blanks and quotes stays one argument: no shell between us and the child.
    r = RunChildProcess("/bin/echo", {"echo", "a \"b\" c", "$HOME"}, {});
    EXPECT_EQ(r.output, "a \"b\" c $HOME\n");

    r = RunChildProcess("/no/such/program", {"x"}, {});
    EXPECT_FALSE(r.started);
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_FALSE(r.output.empty());

    r = RunChildProcess("/bin/sh", {"sh", "-c", "kill -9 $$"}, {});
    EXPECT_EQ(r.exitCode, 128 + 9);
}

// With SIGCHLD ignored the system reaps the child itself and its status is lost: a child that
// failed must not read as a clean exit.
TEST(ChildProcess, StatusLostUnderIgnoredSigchldIsNoSuccess)
{
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &old), 0);
    const ChildResult r = RunChildProcess("/bin/sh", {"sh", "-c", "echo damaged; exit 1"}, {});
    ::sigaction(SIGCHLD, &old, nullptr);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.output, "damaged\n");
    EXPECT_EQ(r.exitCode, -1);
}

// A caller that stops the child gets it killed at once, not after the child's own end.
TEST(ChildProcess, StoppedChildIsKilled)
{
    int asked = 0;
    const ChildResult r =
        RunChildProcess("/bin/sh", {"sh", "-c", "exec sleep 60"}, {}, 4096, [&] { return ++asked > 2; });
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 128 + SIGKILL);
}

// The pipes this process has open: the child's output comes through one of them until it is read to
// its end.
std::set<std::string> OpenPipes()
{
    std::set<std::string> pipes;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
        if (!ec && target.rfind("pipe:", 0) == 0)
            pipes.insert(target);
    }
    return pipes;
}

// A child may close its output and run on: the caller is still asked, at its usual pace and without
// a busy wait, until the child has ended, and a yes ends it then too.
TEST(ChildProcess, AskedUntilTheEndAfterTheOutputIsClosed)
{
    using Clock = std::chrono::steady_clock;
    const TempDir dir("child-asked");
    // The child marks the moment it has closed its output; $0 is the mark's path. The yes comes once
    // that output has also been read to its end.
    const std::string closed = dir.file("output closed");
    const std::set<std::string> pipesBefore = OpenPipes();
    const struct {
        const char* script;  // writes its process id first
        bool stopOnceClosed;
        int exitCode;
    } cases[] = {
        {"echo $$; echo out; echo err >&2; exec >&- 2>&-; : >\"$0\"; sleep 4", true, 128 + SIGKILL},
        {"echo $$; echo out; echo err >&2; exec >&- 2>&-; : >\"$0\"; sleep 2; exit 5", false, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        std::filesystem::remove(closed);
        const Clock::time_point start = Clock::now();
        std::vector<Clock::time_point> asked{start};
        std::optional<Clock::time_point> stopped;
        const ChildResult r = RunChildProcess("/bin/sh", {"sh", "-c", c.script, closed}, {}, 4096, [&] {
            asked.push_back(Clock::now());
            if (c.stopOnceClosed && !stopped && std::filesystem::exists(closed) && OpenPipes() == pipesBefore)
                stopped = asked.back();
            return stopped.has_value();
        });
        asked.push_back(Clock::now());
        const auto took = asked.back() - start;
        EXPECT_EQ(r.exitCode, c.exitCode);
        // Killed at the yes, not at the end of the child's sleep.
        if (c.stopOnceClosed) {
            ASSERT_TRUE(stopped) << "not asked after the output was read to its end";
            EXPECT_LT(asked.back() - *stopped, 2s)
                << "returned " << std::chrono::duration<double>(asked.back() - *stopped).count() << " s after the yes";
        }

        const size_t pidEnd = r.output.find('\n');
        ASSERT_NE(pidEnd, std::string::npos) << r.output;
        EXPECT_EQ(r.output.substr(pidEnd + 1), "out\nerr\n");
        const pid_t pid = std::stoi(r.output.substr(0, pidEnd));
        EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1) << "the child was left unreaped";
        EXPECT_EQ(errno, ECHILD);

        Clock::duration longestGap{};
        for (size_t i = 1; i < asked.size(); ++i)
            longestGap = std::max(longestGap, asked[i] - asked[i - 1]);
        EXPECT_LT(longestGap, 1s) << "not asked for " << std::chrono::duration<double>(longestGap).count()
                                  << " s while the child ran";
        EXPECT_LT(asked.size(), took / 10ms + 10) << "asked " << asked.size() << " times: a busy wait";
    }
}
