#include "platform/win/child_process.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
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

// A child may close its output and run on: the caller is still asked, at its usual pace and without
// a busy wait, until the child has ended, and a yes ends it then too.
TEST(ChildProcess, AskedUntilTheEndAfterTheOutputIsClosed)
{
    using Clock = std::chrono::steady_clock;
    const struct {
        const char* script;  // writes its process id first
        Clock::duration stopAfter;
        int exitCode;
        Clock::duration bound;  // for the whole run
    } cases[] = {
        {"echo $$; echo out; echo err >&2; exec >&- 2>&-; sleep 4", 300ms, 128 + SIGKILL, 2s},
        {"echo $$; echo out; echo err >&2; exec >&- 2>&-; sleep 2; exit 5", 1h, 5, 1h},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const Clock::time_point start = Clock::now();
        std::vector<Clock::time_point> asked{start};
        const ChildResult r = RunChildProcess("/bin/sh", {"sh", "-c", c.script}, {}, 4096, [&] {
            asked.push_back(Clock::now());
            return asked.back() - start >= c.stopAfter;
        });
        asked.push_back(Clock::now());
        const auto took = asked.back() - start;
        EXPECT_LT(took, c.bound) << "returned after " << std::chrono::duration<double>(took).count() << " s";
        EXPECT_EQ(r.exitCode, c.exitCode);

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
