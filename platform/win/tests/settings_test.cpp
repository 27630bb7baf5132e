// Where the programs keep their settings: their own file in the user's config folder, the
// installation's beside the program.
#include "platform/win/child_process.h"
#include "platform/win/install_settings.h"
#include "platform/win/paths.h"
#include "platform/win/profile.h"
#include "platform/win/protect.h"
#include "platform/win/registry.h"
#include "scoped_env.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <stdexcept>
#include <utility>

using namespace win;
namespace fs = std::filesystem;

TEST(Settings, TheProgramsFileIsInTheUsersConfigFolderAndTheInstallationsBesideIt)
{
    TempDir home;
    const ScopedEnv config("XDG_CONFIG_HOME", home.path());
    const std::string program = ProgramPath().substr(ProgramPath().rfind('/') + 1);
    EXPECT_EQ(ProgramSettingsFile(), home.path() + "/trazo/" + program + ".ini");
    EXPECT_EQ(InstallationSettingsFile(), ProgramPath() + ".ini");
}

TEST(Settings, InstallationKeysComeFromTheInstallationsFileFirst)
{
    TempDir dir;
    const std::string installation =
        dir.write("prog/Mendo.ini", "[install]\r\nweburl=http://maker.example\r\nftpuser=\r\nx=1\r\n");
    const std::string user =
        dir.write("user/Mendo.ini", "[install]\r\nweburl=http://mine.example\r\nftpuser=me\r\nftphost=ftp.mine\r\n");
    InstallSettings settings(user, installation);
    struct {
        const char* key;
        std::string value;
    } cases[] = {
        {"weburl", "http://maker.example"},  // the installation's value wins
        {"FTPUSER", ""},                     // also an empty one: the key is there
        {"ftphost", "ftp.mine"},             // a key the installation lacks comes from the user's file
        {"missing", "default"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settings.Value(c.key, "default"), c.value) << c.key;
    EXPECT_EQ(settings.Integer("x", 0), 1);

    settings.SetValue("ftphost", "ftp.other");
    EXPECT_EQ(settings.Value("ftphost"), "ftp.other");
    EXPECT_EQ(TempDir::read(installation), "[install]\r\nweburl=http://maker.example\r\nftpuser=\r\nx=1\r\n");

    // Without an installation file every key is the user's.
    EXPECT_EQ(InstallSettings(user, dir.file("none/Mendo.ini")).Value("weburl"), "http://mine.example");
}

// A program installed into a folder its user cannot write keeps its settings across runs, in the
// user's config folder, and reads the installation's settings from beside itself.
TEST(Settings, AProgramInAReadOnlyFolderKeepsItsSettings)
{
    TempDir dir;
    const std::string program = dir.copyProgram(SETTINGS_PROBE, "prog/settings_probe");
    dir.write("prog/settings_probe.ini", "[install]\r\ngreeting=szia\r\n");
    fs::permissions(dir.file("prog"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(dir.file("home"));

    // Root may write anywhere: the program then runs as nobody, for whom the folder is read-only.
    std::vector<std::string> command{program};
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(dir.file("home").c_str(), 65534, 65534), 0);
        command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", program};
    }
    const std::vector<std::string> environment{"XDG_CONFIG_HOME=" + dir.file("home/config"),
                                               "HOME=" + dir.file("home")};
    for (const char* expected : {"1 szia\n", "2 szia\n"}) {
        ChildResult run = RunChildProcess(::geteuid() == 0 ? "/usr/bin/setpriv" : program, command, environment);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output, expected);
    }
    EXPECT_EQ(TempDir::read(dir.file("home/config/trazo/settings_probe.ini")), "[parameter]\r\nruns=2\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("home/config/trazo").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    size_t files = std::distance(fs::directory_iterator(dir.file("prog")), fs::directory_iterator());
    EXPECT_EQ(files, 2u);  // nothing written beside the program
}

// Whichever writer comes first into the user's settings folder makes it, and the config folder when
// that is missing too, private, and the missing folders above them as mkdir -p does; a folder that
// cannot be made fails the write.
TEST(Settings, EveryFirstWriterMakesThePrivateSettingsFolderOrFails)
{
    struct {
        const char* name;
        std::function<bool()> write;
    } writers[] = {
        {"a settings file",
         [] { return WritePrivateProfileString("S", "k", "1", UserSettingsFolder() + "/Mendo.ini"); }},
        {"the registry", [] { return Registry().OpenKey("\\software\\hirvo", true); }},
        {"the key file",
         [] {
             try {
                 return !ProtectSecret("titok").empty();
             } catch (const std::runtime_error&) {
                 return false;
             }
         }},
    };
    const mode_t oldMask = ::umask(022);
    for (const auto& w : writers) {
        TempDir home;
        for (const char* config : {"config", "lakas/a b/config/"}) {
            const ScopedEnv env("XDG_CONFIG_HOME", home.file(config));
            ASSERT_TRUE(w.write()) << w.name << ": " << config;
        }
        const std::pair<const char*, mode_t> folders[] = {
            {"config", 0700},    {"config/trazo", 0700},     {"lakas", 0755},
            {"lakas/a b", 0755}, {"lakas/a b/config", 0700}, {"lakas/a b/config/trazo", 0700},
        };
        for (const auto& [folder, mode] : folders) {
            struct stat st {};
            ASSERT_EQ(::stat(home.file(folder).c_str(), &st), 0) << w.name << ": " << folder;
            EXPECT_EQ(st.st_mode & 07777, mode) << w.name << ": " << folder;
        }
        // A file where a folder should be: no one, root included, can make the folder.
        home.write("file", "");
        const ScopedEnv config("XDG_CONFIG_HOME", home.file("file/config"));
        EXPECT_FALSE(w.write()) << w.name;
    }
    ::umask(oldMask);
}
