/*
 * Checks that NativePath drops a drive letter and turns backslashes into slashes, that JoinPath
 * puts one slash between parts unless the first is empty, and that ProgramFolder is nonempty.
 */
#include "platform/win/paths.h"

#include <gtest/gtest.h>

using namespace win;

TEST(Paths, NativeAndJoin)
{
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"c:\\tzx", "/tzx"},         {"C:\\", "/"},           {"C:", "/"}, {"D:\\T\\DB", "/T/DB"},
        {"/home/a\\b", "/home/a/b"}, {"rel\\dir", "rel/dir"}, {"", ""},
    };
    for (auto& c : cases)
        EXPECT_EQ(NativePath(c.in), c.out) << c.in;
    EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
    EXPECT_EQ(JoinPath("/a/", "/b"), "/a/b");
    EXPECT_EQ(JoinPath("", "b"), "b");
    EXPECT_FALSE(ProgramFolder().empty());
}
