#include "platform/win/registry.h"
#include "platform/win/child_process.h"
#include "scoped_env.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cctype>
#include <clocale>
#include <cstdlib>

using namespace win;

class RegistryTest : public ::testing::Test {
protected:
    TempDir home;
    const ScopedEnv config{"XDG_CONFIG_HOME", home.path()};
};

TEST_F(RegistryTest, TypedValuesAndWrongTypes)
{
    Registry reg;
    EXPECT_FALSE(reg.OpenKey("\\software\\hirvo", false));
    ASSERT_TRUE(reg.OpenKey("\\software\\hirvo", true));
    reg.WriteInteger("UpdateMode", -7);
    reg.WriteFloat("http://example.com/feed?a=1&b=%20", 45678.25);
    reg.WriteString("Text", "line1\nline2=x");

    Registry again;
    ASSERT_TRUE(again.OpenKey("\\Software\\HIRVO", false));  // keys without regard to case
    EXPECT_EQ(again.ReadInteger("updatemode"), -7);
    EXPECT_DOUBLE_EQ(again.ReadFloat("http://example.com/feed?a=1&b=%20"), 45678.25);
    EXPECT_EQ(again.ReadString("Text"), "line1\nline2=x");
    EXPECT_THROW(again.ReadFloat("UpdateMode"), ERegistryException);  // wrong type
    EXPECT_THROW(again.ReadInteger("Text"), ERegistryException);
    EXPECT_THROW(again.ReadInteger("Missing"), ERegistryException);

    again.WriteFloat("UpdateMode", 1.5);  // a value changes its type when written anew
    EXPECT_DOUBLE_EQ(reg.ReadFloat("UPDATEMODE"), 1.5);
    EXPECT_TRUE(reg.DeleteValue("updatemode"));
    EXPECT_FALSE(reg.ValueExists("UpdateMode"));
}

TEST_F(RegistryTest, KeyPathsStayInsideTheStore)
{
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("\\..\\..\\escape", true));
    reg.WriteInteger("x", 1);
    for (auto& entry : std::filesystem::recursive_directory_iterator(home.path()))
        EXPECT_EQ(entry.path().string().rfind(home.path() + "/trazo/registry", 0) == 0 ||
                      entry.path() == home.path() + "/trazo",
                  true)
            << entry.path();
}

TEST_F(RegistryTest, ApplicationSettings)
{
    EXPECT_EQ(GetSetting("Pelko", "Startup", "path", "none"), "none");
    SaveSetting("Pelko", "Startup", "path", "/tzx");
    SaveSetting("Pelko", "Startup", "confoption", "tzx");
    EXPECT_EQ(GetSetting("Pelko", "Startup", "PATH", "none"), "/tzx");
    EXPECT_EQ(GetSetting("Pelko", "Startup", "confoption", ""), "tzx");
}

// A writer that cannot take the key's lock fails instead of writing unguarded, and changes nothing.
TEST_F(RegistryTest, AWriteThatCannotTakeTheLockFails)
{
    // Root passes every permission check, so the writer runs as nobody.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(home.path().c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(home.path().c_str(), 0755), 0);
    const std::string keyFile = home.path() + "/trazo/registry/software/hirvo.reg";
    pid_t pid = ::fork();
    if (pid == 0) {
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(10);
        Registry reg;
        if (!reg.OpenKey("\\software\\hirvo", true))
            ::_exit(11);
        reg.WriteString("a", "1");
        // The key's file could be replaced in its folder, but not opened to be locked.
        ::chmod(keyFile.c_str(), 0);
        try {
            reg.WriteString("b", "2");
            ::_exit(12);
        } catch (const ERegistryException&) {
        }
        if (reg.DeleteValue("a"))
            ::_exit(13);
        ::chmod(keyFile.c_str(), 0600);
        ::_exit(reg.ReadString("a") == "1" && !reg.ValueExists("b") ? 0 : 14);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // 12: the write went through without the lock; 13: so did the deletion; 14: the key changed.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A key is kept in the same file whatever the locale: under a single-byte locale "é" is a letter, under
// C and UTF-8 it is not. Stored ASCII keys keep their file names.
TEST_F(RegistryTest, AKeyIsTheSameFileUnderEveryLocale)
{
    TempDir locales;
    const ChildResult made = RunChildProcess(
        "/usr/bin/localedef", {"localedef", "-i", "hu_HU", "-f", "ISO-8859-2", locales.file("hu_HU.ISO-8859-2")},
        {"PATH=/usr/bin:/bin"});
    const ScopedEnv path("LOCPATH", locales.path());
    if (!std::setlocale(LC_CTYPE, "hu_HU.ISO-8859-2"))
        GTEST_SKIP() << "no Hungarian single-byte locale could be made: " << made.output;
    const bool letter = std::isalnum(0xE9);
    std::setlocale(LC_CTYPE, "C");
    ASSERT_TRUE(letter) << "the locale takes \xE9 for no letter and shows nothing";

    const std::string key = "\\software\\Caf\xE9";
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(key, true));
        reg.WriteString("a", "1");
        ASSERT_TRUE(reg.OpenKey("\\Software\\VB and VBA Program Settings\\Pelko", true));
    }
    std::setlocale(LC_CTYPE, "hu_HU.ISO-8859-2");
    Registry reg;
    const bool found = reg.OpenKey(key, false);
    const std::string value = found ? reg.ReadString("a") : "";
    std::setlocale(LC_CTYPE, "C");
    EXPECT_TRUE(found);
    EXPECT_EQ(value, "1");
    const std::string store = home.path() + "/trazo/registry/software/";
    EXPECT_TRUE(std::filesystem::exists(store + "caf%E9.reg"));
    EXPECT_TRUE(std::filesystem::exists(store + "vb and vba program settings/pelko.reg"));
}
