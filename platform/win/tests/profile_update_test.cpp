// Profile writes under concurrency, privilege and faults: other processes writing the same file,
// root writing a user's file, links, the size limit, writers killed in the middle.
#include "platform/win/atomic_file.h"
#include "platform/win/profile.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

using namespace win;
namespace fs = std::filesystem;

namespace {

// Runs body in a child process; the child's exit status as waitpid gives it.
pid_t StartChild(const std::function<int()>& body)
{
    pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    return pid;
}

int WaitFor(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

std::set<std::string> KeysOf(const std::string& file, const char* section)
{
    std::string buffer(1 << 20, '\0');
    DWORD n =
        GetPrivateProfileString(section, nullptr, nullptr, buffer.data(), static_cast<DWORD>(buffer.size()), file);
    std::set<std::string> keys;
    for (size_t pos = 0; pos < n; pos += keys.emplace(buffer.c_str() + pos).first->size() + 1) {
    }
    return keys;
}

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(ProfileUpdateSlow, ConcurrentWritersOfOneFileLoseNothingAndReadersSeeWholeFiles)
{
    TempDir dir;
    const std::string file = dir.file("shared.ini");
    constexpr int kKeys = 1000;
    std::vector<pid_t> writers;
    for (int w = 0; w < 2; ++w) {
        writers.push_back(StartChild([&, w] {
            for (int i = 0; i < kKeys; ++i) {
                std::string key = "w" + std::to_string(w) + "_" + std::to_string(i);
                if (!WritePrivateProfileString("S", key.c_str(), "1", file))
                    return 1;
            }
            return 0;
        }));
    }
    // Meanwhile every file a reader sees is whole: keys only ever come, never go.
    size_t seen = 0;
    bool shrank = false;
    for (;;) {
        bool running = false;
        for (pid_t pid : writers)
            running = running || ::waitpid(pid, nullptr, WNOHANG) == 0;
        size_t now = KeysOf(file, "S").size();
        shrank = shrank || now < seen;
        seen = now;
        if (!running)
            break;
        ::usleep(2000);
    }
    EXPECT_FALSE(shrank);
    std::set<std::string> keys = KeysOf(file, "S");
    EXPECT_EQ(keys.size(), 2u * kKeys);
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"shared.ini"});
}

TEST(ProfileUpdate, RootKeepsTheOwnerGroupAndModeOfAUsersFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can write a file of another user";
    TempDir dir;
    std::string file = dir.write("user.ini", "[S]\r\nk=1\r\n");
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "2", file));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(TempDir::read(file), "[S]\r\nk=2\r\n");
}

TEST(ProfileUpdate, ADanglingLinkHasItsTargetWritten)
{
    TempDir dir;
    fs::create_directories(dir.file("real"));
    struct {
        const char* link;
        std::string target;  // as the link holds it
        std::string written;
    } cases[] = {
        {"absolute.ini", dir.file("real/a.ini"), dir.file("real/a.ini")},
        {"relative.ini", "real/b.ini", dir.file("real/b.ini")},
        {"chain.ini", "absolute.ini", dir.file("real/a.ini")},  // a link to a link, now live
    };
    for (const auto& c : cases) {
        fs::create_symlink(c.target, dir.file(c.link));
        ASSERT_TRUE(WritePrivateProfileString("S", c.link, "1", dir.file(c.link))) << c.link;
        EXPECT_TRUE(fs::is_symlink(dir.file(c.link))) << c.link;
        EXPECT_TRUE(fs::is_regular_file(c.written)) << c.link;
    }
    EXPECT_EQ(TempDir::read(dir.file("real/a.ini")), "[S]\r\nabsolute.ini=1\r\nchain.ini=1\r\n");
    EXPECT_EQ(TempDir::read(dir.file("real/b.ini")), "[S]\r\nrelative.ini=1\r\n");
}

TEST(ProfileUpdate, TheNoLinkWriteRefusesALinkAndWritesARegularFile)
{
    TempDir dir;
    auto write = [](const char* value, const std::string& file, std::error_code& why) {
        return WritePrivateProfileStringNoLink("S", "k", value, file, FileUpdate::DefaultDeadline(), why);
    };
    std::error_code why;
    const std::string outside = dir.write("outside.ini", "[S]\r\nk=1\r\n");
    fs::create_symlink(outside, dir.file("live.ini"));
    fs::create_symlink(dir.file("missing.ini"), dir.file("dangling.ini"));
    for (const char* link : {"live.ini", "dangling.ini"}) {
        EXPECT_FALSE(write("2", dir.file(link), why)) << link;
        EXPECT_EQ(why, std::errc::too_many_symbolic_link_levels) << link;
        EXPECT_TRUE(fs::is_symlink(dir.file(link))) << link;
    }
    EXPECT_EQ(TempDir::read(outside), "[S]\r\nk=1\r\n");
    EXPECT_FALSE(fs::exists(dir.file("missing.ini")));

    EXPECT_TRUE(write("3", outside, why));
    EXPECT_TRUE(write("1", dir.file("new.ini"), why));
    EXPECT_EQ(TempDir::read(outside), "[S]\r\nk=3\r\n");
    EXPECT_EQ(TempDir::read(dir.file("new.ini")), "[S]\r\nk=1\r\n");
}

TEST(ProfileUpdateSlow, AWriterGivesUpOnAFolderLockHeldForGood)
{
    TempDir dir;
    const std::string file = dir.write("held.ini", "[S]\r\nk=1\r\n");
    const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    // Another process holds the folder's lock, as anyone who can open the folder can.
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::flock(folder, LOCK_EX);
        ::pause();
        ::_exit(0);
    }
    ::close(folder);
    const int probe = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (::flock(probe, LOCK_EX | LOCK_NB) == 0) {  // until the child has it
        ::flock(probe, LOCK_UN);
        ::usleep(1000);
    }
    ::close(probe);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "2", file));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::seconds(FileUpdate::kLockWaitSeconds - 1));
    EXPECT_LT(waited, std::chrono::seconds(FileUpdate::kLockWaitSeconds * 3));
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(TempDir::read(file), "[S]\r\nk=1\r\n");
    EXPECT_TRUE(WritePrivateProfileString("S", "k", "2", file));
}

TEST(ProfileUpdateSlow, AWriteThatWouldPassTheReadLimitIsRefused)
{
    TempDir dir;
    constexpr size_t kLimit = 32u << 20;
    std::string nearlyFull = "[S]\r\nk=1\r\n;" + std::string(kLimit - 20, 'x') + "\r\n";
    std::string file = dir.write("big.ini", nearlyFull);
    EXPECT_FALSE(WritePrivateProfileString("S", "k", std::string(100, 'v').c_str(), file));
    EXPECT_TRUE(TempDir::read(file) == nearlyFull);
    EXPECT_TRUE(WritePrivateProfileString("S", "k", "2", file));  // what still fits is written

    std::string fresh = dir.file("fresh.ini");
    EXPECT_FALSE(WritePrivateProfileString("S", "k", std::string(kLimit, 'v').c_str(), fresh));
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"big.ini"});
}

TEST(ProfileUpdate, TemporariesOfKilledWritersGoWithTheNextWriteButNotThoseOfRunningOnes)
{
    struct {
        const char* name;
        int signal;  // what ends the writer while it writes its temporary file
    } cases[] = {{"file size limit", SIGXFSZ}, {"kill -9", SIGKILL}};
    for (const auto& c : cases) {
        TempDir dir;
        const std::string file = dir.write("t.ini", "[S]\r\nk=1\r\n");
        pid_t pid = StartChild([&] {
            // The temporary file may grow to 4 KiB; the write past it raises SIGXFSZ.
            rlimit limit{4096, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            if (c.signal == SIGKILL)
                std::signal(SIGXFSZ, [](int) { ::kill(::getpid(), SIGKILL); });
            WritePrivateProfileString("S", "big", std::string(1 << 20, 'v').c_str(), file);
            return 0;
        });
        int status = WaitFor(pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << c.name;
        EXPECT_EQ(WTERMSIG(status), c.signal) << c.name;
        std::vector<std::string> left = FilesIn(dir.path());
        ASSERT_EQ(left.size(), 2u) << c.name;  // the file and the killed writer's temporary file
        const std::string temporary = dir.file(left[0] == "t.ini" ? left[1] : left[0]);
        EXPECT_EQ(TempDir::read(file), "[S]\r\nk=1\r\n") << c.name;

        // While a writer holds its temporary file, no other writer takes it for stale.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t holder = StartChild([&] {
            int fd = ::open(temporary.c_str(), O_RDONLY);
            ::flock(fd, LOCK_EX);
            ::write(ready[1], "x", 1);
            ::pause();
            return 0;
        });
        char byte;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ASSERT_TRUE(WritePrivateProfileString("S", "k", "2", file)) << c.name;
        EXPECT_TRUE(fs::exists(temporary)) << c.name;

        ::kill(holder, SIGKILL);
        WaitFor(holder);
        ::close(ready[0]);
        ::close(ready[1]);
        ASSERT_TRUE(WritePrivateProfileString("S", "k", "3", file)) << c.name;
        EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"t.ini"}) << c.name;
        EXPECT_EQ(TempDir::read(file), "[S]\r\nk=3\r\n") << c.name;
    }
}
