// Pelko's write into the user folders of a shared installation, driven without a window.
#include "inieditor/cfg_writer.h"

#include "lock_holder.h"
#include "platform/win/tests/run_as.h"
#include "platform/win/tests/temp_dir.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const char* const kTrazoIni = "[MODULOK]\r\nDBPATH=x\r\n";
const char* const kWritten = "[MODULOK]\r\nDBPATH=x\r\nLM_NAME=x\r\n";

// The count of files written, then each failure on a line of its own.
std::string Described(const pelko::WriteOutcome& outcome)
{
    std::string text = std::to_string(outcome.written);
    for (const std::string& failure : outcome.failures)
        text += "\n" + failure;
    return text;
}

class UserFolderWriteTest : public ::testing::Test {
protected:
    pelko::UserFolderWrite What(bool existingOnly, const std::string& fileName = "trazo.ini") const
    {
        return {cfg, fileName, {"MODULOK", "LM_NAME", "x"}, existingOnly, false};
    }
    // The deadline is near: what is held is given up on quickly.
    pelko::WriteOutcome Write(const pelko::UserFolderWrite& what,
                              const std::function<void(int written)>& afterFolder = {}) const
    {
        return pelko::WriteIntoUserFolders(what, std::chrono::steady_clock::now() + 1s, afterFolder);
    }
    std::string User(const std::string& name) const { return dir.write("cfg/" + name + "/trazo.ini", kTrazoIni); }

    TempDir dir;
    const std::string cfg = dir.file("cfg");
};

}  // namespace

// Five users' files held by another program cost one wait, not five, and a free file after them is
// still written.
TEST_F(UserFolderWriteTest, HeldFilesAreGivenUpOnTogetherAtTheDeadline)
{
    std::vector<std::string> held;
    for (const char* user : {"a1", "a2", "a3", "a4", "a5"})
        held.push_back(User(user));
    const std::string free = User("b");
    const LockHolder holder(held);

    const auto start = std::chrono::steady_clock::now();
    const pelko::WriteOutcome outcome = Write(What(true));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

    std::vector<std::string> expected;
    for (const std::string& file : held) {
        expected.push_back(file + ": egy másik program fogja");
        EXPECT_EQ(TempDir::read(file), kTrazoIni);
    }
    EXPECT_EQ(outcome.failures, expected);
    EXPECT_EQ(outcome.written, 1);
    EXPECT_EQ(TempDir::read(free), kWritten);
}

TEST_F(UserFolderWriteTest, EachFailureNamesItsCause)
{
    // No write bit is the read-only attribute, which holds for root too.
    const std::string readOnly = User("csak");
    fs::permissions(readOnly, fs::perms(0444));
    fs::create_directories(cfg + "/cso");
    ASSERT_EQ(::mkfifo((cfg + "/cso/TRAZO.INI").c_str(), 0666), 0);
    fs::create_directories(cfg + "/mappa/trazo.ini");
    const std::string good = User("rendben");
    for (bool existingOnly : {true, false}) {
        const pelko::WriteOutcome outcome = Write(What(existingOnly));
        EXPECT_EQ(outcome.failures, (std::vector<std::string>{
                                        readOnly + ": nincs írási jog",
                                        cfg + "/cso/TRAZO.INI: nem közönséges fájl",
                                        cfg + "/mappa/trazo.ini: nem közönséges fájl",
                                    }));
        EXPECT_EQ(outcome.written, 1);
        EXPECT_EQ(TempDir::read(readOnly), kTrazoIni);
        EXPECT_EQ(TempDir::read(good), kWritten);
    }

    // A cause without a text of its own is told as the system tells it.
    const std::string tooLong(300, 'n');
    const std::string systemText = std::make_error_code(std::errc::filename_too_long).message();
    std::vector<std::string> expected;
    for (const char* user : {"csak", "cso", "mappa", "rendben"})
        expected.push_back(cfg + "/" + user + "/" + tooLong + ": " + systemText);
    const pelko::WriteOutcome outcome = Write(What(false, tooLong));
    EXPECT_EQ(outcome.failures, expected);
    EXPECT_EQ(outcome.written, 0);
}

// Run as root by an administrator: a user's link, as the file or as the user folder itself, must not
// carry the entry anywhere else.
TEST_F(UserFolderWriteTest, LinksInUserFoldersAreNotFollowed)
{
    const std::string outside = dir.write("outside/secret.ini", "[TITOK]\r\nA=1\r\n");
    dir.write("outside/home/trazo.ini", kTrazoIni);
    fs::create_directories(cfg + "/anna");
    fs::create_symlink(outside, cfg + "/anna/trazo.ini");
    const std::string bela = User("bela");
    fs::create_directories(cfg + "/csaba");
    fs::create_symlink(dir.file("outside/home"), cfg + "/dora");
    fs::create_symlink(outside, cfg + "/link.ini");
    for (bool existingOnly : {true, false}) {
        const pelko::WriteOutcome outcome = Write(What(existingOnly));
        EXPECT_EQ(TempDir::read(outside), "[TITOK]\r\nA=1\r\n");
        EXPECT_EQ(TempDir::read(dir.file("outside/home/trazo.ini")), kTrazoIni);
        EXPECT_TRUE(fs::is_symlink(cfg + "/anna/trazo.ini"));
        EXPECT_EQ(outcome.failures, (std::vector<std::string>{cfg + "/anna/trazo.ini: link, nem írható",
                                                              cfg + "/dora: link, nem írható"}));
        EXPECT_EQ(outcome.written, existingOnly ? 1 : 2);
        EXPECT_EQ(TempDir::read(bela), kWritten);
    }
}

TEST_F(UserFolderWriteTest, UserFolderCopyWithItsNameInOtherLettersIsFound)
{
    const std::string upper = dir.write("cfg/anna/TRAZO.INI", kTrazoIni);
    const std::string accented = dir.write("cfg/anna/ÁRLISTA.INI", kTrazoIni);
    fs::create_directories(cfg + "/bela");
    for (const auto& [fileName, file] : {std::pair{"trazo.ini", upper}, std::pair{"árlista.ini", accented}}) {
        for (bool existingOnly : {true, false}) {
            const pelko::WriteOutcome outcome = Write(What(existingOnly, fileName));
            EXPECT_TRUE(outcome.failures.empty());
            EXPECT_EQ(outcome.written, existingOnly ? 1 : 2);
            EXPECT_EQ(TempDir::read(file), kWritten);
            EXPECT_FALSE(fs::exists(cfg + "/anna/" + fileName));
            EXPECT_EQ(fs::exists(cfg + "/bela/" + fileName), !existingOnly);
        }
    }
}

// As a user that may not enter every folder (root on a share that maps it to nobody). A folder whose
// names can be read but that may not be entered is known by its names: a file listed there is named
// with the cause it could not be written for, and a folder that does not list the file gets nothing where
// only existing files are written. A folder that cannot be listed cannot be told to hold the file: there
// the walk that writes only existing files stops with an error, and what it wrote before stays.
TEST_F(UserFolderWriteTest, FoldersAndFilesOutOfReachAreNamedWithTheirCause)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as nobody";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    fs::permissions(dir.path(), fs::perms(0755));
    // nobody's own folders, with the file, around root's folders that nobody may only list or not even that.
    const std::string anna = User("anna");
    const std::string edit = User("edit");
    const std::string gabor = User("gabor");
    const std::string bela = User("bela");
    const std::string notes = dir.write("cfg/cecil/notes.txt", "x");
    fs::create_directories(cfg + "/dora");
    const std::string ferencs = User("ferenc");
    for (const std::string& file : {anna, edit, gabor})
        for (const std::string& path : {fs::path(file).parent_path().string(), file})
            ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    for (const char* listedOnly : {"bela", "cecil", "dora"})
        fs::permissions(cfg + "/" + listedOnly, fs::perms(0744));

    const std::string denied = std::strerror(EACCES);
    const struct {
        bool existingOnly;
        std::string report;
        const char* gaborsAfter;
    } cases[] = {
        {false,
         "3\n" + bela + ": " + denied + "\n" + cfg + "/cecil/trazo.ini: " + denied + "\n" + cfg +
             "/dora/trazo.ini: " + denied + "\n" + cfg + "/ferenc: " + denied,
         kWritten},
        {true, "stopped at " + cfg + "/ferenc\n2\n" + bela + ": " + denied, kTrazoIni},
    };
    // ferenc's folder as nobody sees it: closed, or to be entered only.
    for (const fs::perms mode : {fs::perms(0700), fs::perms(0711)}) {
        SCOPED_TRACE(testing::Message() << std::oct << static_cast<int>(mode));
        fs::permissions(cfg + "/ferenc", mode);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.existingOnly);
            for (const std::string& file : {anna, edit, gabor})
                dir.write(file.substr(dir.path().size() + 1), kTrazoIni);
            // The walk runs in a child that has become nobody; its outcome comes back through a pipe.
            const std::optional<std::string> report = ReportAs({nobody->pw_uid, nobody->pw_gid, {}}, [&] {
                try {
                    return Described(Write(What(c.existingOnly)));
                } catch (const pelko::WalkStopped& stopped) {
                    return "stopped at " + stopped.path1().string() + "\n" + Described(stopped.outcome);
                }
            });
            EXPECT_EQ(report, c.report);
            EXPECT_EQ(TempDir::read(anna), kWritten);
            EXPECT_EQ(TempDir::read(edit), kWritten);
            EXPECT_EQ(TempDir::read(gabor), c.gaborsAfter);
            EXPECT_EQ(TempDir::read(bela), kTrazoIni);
            EXPECT_EQ(TempDir::read(ferencs), kTrazoIni);
            EXPECT_EQ(TempDir::read(notes), "x");
            EXPECT_FALSE(fs::exists(cfg + "/cecil/trazo.ini"));
            EXPECT_TRUE(fs::is_empty(cfg + "/dora"));
        }
    }
}

// A user folder that its owner replaces by a link while the walk is on its way is named as a link, as
// one found in its place, and the walk goes on past it.
TEST_F(UserFolderWriteTest, UserFolderReplacedByALinkDuringTheWalkIsNamedAsALink)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as nobody";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    fs::permissions(dir.path(), fs::perms(0755));
    const std::string outside = dir.write("outside/trazo.ini", kTrazoIni);
    for (bool existingOnly : {true, false}) {
        SCOPED_TRACE(existingOnly);
        fs::remove_all(cfg);
        const std::string anna = User("anna");
        User("bela");
        const std::string cecil = User("cecil");
        for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
            ASSERT_EQ(::lchown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        const std::optional<std::string> report = ReportAs({nobody->pw_uid, nobody->pw_gid, {}}, [&] {
            std::string report;
            try {
                report = Described(Write(What(existingOnly), [&](int written) {
                    // anna's is done: bela's folder becomes a link to a folder of his choice.
                    if (written == 1 && fs::is_directory(fs::symlink_status(cfg + "/bela"))) {
                        fs::remove_all(cfg + "/bela");
                        fs::create_directory_symlink(dir.file("outside"), cfg + "/bela");
                    }
                }));
            } catch (const std::exception& error) {
                report = error.what();
            }
            return report;
        });
        EXPECT_EQ(report, "2\n" + cfg + "/bela: link, nem írható");
        EXPECT_EQ(TempDir::read(anna), kWritten);
        EXPECT_EQ(TempDir::read(outside), kTrazoIni);
        EXPECT_EQ(TempDir::read(cecil), kWritten);
    }
}

// The local file is written through links, but not through one that another user planted in a folder
// everyone may write (as /tmp): it could lead root to any file. Root's own link there still leads on.
TEST(LocalFileWrite, ALinkAnotherUserPlantedInASharedFolderIsNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to be led to a file of its own";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string secret = dir.write("safe/trazo.ini", kTrazoIni);
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(dir.file("safe").c_str(), 0700), 0);
    fs::create_directories(dir.file("tmp"));
    ASSERT_EQ(::chmod(dir.file("tmp").c_str(), 01777), 0);
    const std::string planted = dir.file("tmp/trazo.ini");
    const std::string own = dir.file("tmp/root.ini");
    fs::create_symlink(secret, planted);
    ASSERT_EQ(::lchown(planted.c_str(), 65534, 65534), 0);
    fs::create_symlink(secret, own);
    const pelko::IniEntry entry{"MODULOK", "LM_NAME", "x"};

    EXPECT_EQ(pelko::WriteLocalFile(planted, entry, std::chrono::steady_clock::now() + 1s),
              planted + ": link, nem írható");
    EXPECT_EQ(TempDir::read(secret), kTrazoIni);
    EXPECT_EQ(pelko::WriteLocalFile(own, entry, std::chrono::steady_clock::now() + 1s), std::nullopt);
    EXPECT_EQ(TempDir::read(secret), kWritten);
}
