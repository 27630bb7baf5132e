#include "platform/win/child_process.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace win;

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
