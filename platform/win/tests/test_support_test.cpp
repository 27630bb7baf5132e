// The test helpers every module's tests stand on: a temporary folder that is really made and really
// goes, and environment changes that are undone.
#include "scoped_env.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace fs = std::filesystem;

TEST(TestSupport, TheTemporaryFolderGoesWithWhatIsInItAndRefusesToBeMadeNowhere)
{
    std::string path;
    {
        // The blank in the prefix checks that a path with a space in it is made and removed.
        const TempDir dir("blank in name");
        path = dir.path();
        EXPECT_TRUE(fs::is_directory(path));
        dir.write("a/b/c.txt", "x");
        // With the top folder left without write and search permission, the destructor must
        // restore those permissions before it can remove the folder.
        fs::permissions(path, fs::perms::owner_read);
    }
    EXPECT_FALSE(fs::exists(path));

    const TempDir parent;
    // TMPDIR points at a folder that does not exist, so mkdtemp fails and the constructor must
    // throw instead of making the folder somewhere else.
    const ScopedEnv missing("TMPDIR", parent.file("no such folder"));
    EXPECT_THROW(TempDir(), std::system_error);
}

// Whatever a test took away inside the folder, all of it goes: as its owner, not as root, for whom no
// permission counts.
TEST(TestSupport, TheTemporaryFolderGoesWhateverPermissionsATestLeftInIt)
{
    const TempDir parent;
    // Root ignores permissions and would pass without the destructor restoring any. Under root,
    // the parent folder is handed to user 65534 and the child switches to that user.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(parent.path().c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(parent.path().c_str(), 0755), 0);
    // The child takes the user change and TMPDIR for itself alone and reports its result through
    // its exit status.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Groups are dropped before the gid and uid change, since after setuid the process could
        // no longer change them.
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(10);
        ::setenv("TMPDIR", parent.path().c_str(), 1);
        std::string path;
        {
            const TempDir dir;
            path = dir.path();
            dir.write("read-only/file", "x");
            dir.write("read-only/closed/deeper/file", "x");
            dir.write("write-only/file", "x");
            // Deeper folders come before their parents: once a parent loses search permission,
            // chmod on anything below it fails. The empty name is the top folder itself, so it
            // comes last.
            const std::pair<const char*, mode_t> modes[] = {{"read-only/closed/deeper", 0500},
                                                            {"read-only/closed", 0},
                                                            {"read-only", 0500},
                                                            {"write-only", 0200},
                                                            {"", 0400}};
            for (const auto& [name, mode] : modes)
                if (::chmod(dir.file(name).c_str(), mode) != 0)
                    ::_exit(11);
        }
        // An error while checking counts as failure too, not only a folder that still exists.
        std::error_code ec;
        ::_exit(fs::exists(path, ec) || ec ? 12 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit status, so this check must pass before WEXITSTATUS is
    // read.
    ASSERT_TRUE(WIFEXITED(status));
    // 10: nobody could not be taken on; 11: the tree could not be set up; 12: the folder stayed.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(TestSupport, EnvironmentAndCurrentFolderComeBack)
{
    const TempDir dir;
    const fs::path start = fs::current_path();
    struct Case {
        const char* name;
        std::optional<std::string> before;
        std::optional<std::string> during;
    } cases[] = {
        {"set over a value", "old", "new"},
        {"set where there was none", std::nullopt, "new"},
        {"removed for a while", "old", std::nullopt},
    };
    for (const Case& c : cases) {
        ::unsetenv("TRAZO_TEST_VARIABLE");
        if (c.before)
            ::setenv("TRAZO_TEST_VARIABLE", c.before->c_str(), 1);
        {
            const ScopedEnv env("TRAZO_TEST_VARIABLE", c.during);
            const char* now = std::getenv("TRAZO_TEST_VARIABLE");
            EXPECT_EQ(now ? std::optional<std::string>(now) : std::nullopt, c.during) << c.name;
            // Destructors run in reverse order, so the current folder comes back before the
            // variable does.
            const ScopedCurrentPath inDir(dir.path());
            EXPECT_EQ(fs::current_path(), fs::path(dir.path())) << c.name;
        }
        const char* after = std::getenv("TRAZO_TEST_VARIABLE");
        EXPECT_EQ(after ? std::optional<std::string>(after) : std::nullopt, c.before) << c.name;
        EXPECT_EQ(fs::current_path(), start) << c.name;
    }
    ::unsetenv("TRAZO_TEST_VARIABLE");
}
