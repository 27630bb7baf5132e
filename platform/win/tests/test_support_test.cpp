// The test helpers every module's tests stand on: a temporary folder that is really made and really
// goes, and environment changes that are undone.
#include "scoped_env.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace fs = std::filesystem;

TEST(TestSupport, TheTemporaryFolderGoesWithWhatIsInItAndRefusesToBeMadeNowhere)
{
    std::string path;
    {
        const TempDir dir("blank in name");
        path = dir.path();
        EXPECT_TRUE(fs::is_directory(path));
        dir.write("a/b/c.txt", "x");
        fs::permissions(path, fs::perms::owner_read);
    }
    EXPECT_FALSE(fs::exists(path));

    const TempDir parent;
    const ScopedEnv missing("TMPDIR", parent.file("no such folder"));
    EXPECT_THROW(TempDir(), std::system_error);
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
            const ScopedCurrentPath inDir(dir.path());
            EXPECT_EQ(fs::current_path(), fs::path(dir.path())) << c.name;
        }
        const char* after = std::getenv("TRAZO_TEST_VARIABLE");
        EXPECT_EQ(after ? std::optional<std::string>(after) : std::nullopt, c.before) << c.name;
        EXPECT_EQ(fs::current_path(), start) << c.name;
    }
    ::unsetenv("TRAZO_TEST_VARIABLE");
}
