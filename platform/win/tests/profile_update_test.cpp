// Profile writes under concurrency, privilege and faults: other processes writing the same file,
// root writing a user's file, users writing files a rename could not keep, links, the size limit,
// writers killed in the middle.
#include "platform/win/atomic_file.h"
#include "platform/win/file_locks.h"
#include "platform/win/profile.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <utility>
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

// Ids no account needs to have: the kernel checks them all the same, and nothing is left on the system.
constexpr uid_t kUser1 = 61001;
constexpr uid_t kUser2 = 61002;
constexpr gid_t kTeam = 61010;

struct Ids {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};
const Ids kNobody{65534, 65534, {}};

// Runs body in a child process as the user ids (a fork without exec: the test binary may lie in a
// folder other users cannot enter). Exit status 120: the ids could not be taken.
pid_t StartChildAs(const Ids& ids, const std::function<int()>& body)
{
    return StartChild([&] {
        if (::setgroups(ids.groups.size(), ids.groups.data()) != 0 || ::setgid(ids.gid) != 0 || ::setuid(ids.uid) != 0)
            return 120;
        return body();
    });
}

// The exit code of a child that exited, -1 for one that was killed.
int ExitCode(pid_t pid)
{
    const int status = WaitFor(pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A child process that keeps what take() makes (a writer's turn, a lock) until it is killed, as the ids
// when given; returns once it holds it, -1 when take() made nothing.
pid_t StartChildThatHolds(const std::function<std::shared_ptr<void>()>& take,
                          const std::optional<Ids>& ids = std::nullopt)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    auto hold = [&] {
        const std::shared_ptr<void> held = take();
        if (!held)
            return 1;
        ::write(ready[1], "x", 1);
        ::pause();
        return 0;
    };
    const pid_t pid = ids ? StartChildAs(*ids, hold) : StartChild(hold);
    char byte = 0;
    ::close(ready[1]);
    const bool held = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!held)
        WaitFor(pid);
    return held ? pid : -1;
}

#if defined(__x86_64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t kAuditArch = 0;  // no faults made to order on this machine
#endif

// A fault of the disk or of the file system, made to order: the kernel answers the system call `call` with
// `action` (an error, or SIGSYS) instead of making it, where the low 32 bits of argument `arg` are `value`
// (every call when arg < 0; nonZero: any value but 0).
struct Fault {
    long call;
    std::uint32_t action;
    int arg = -1;
    std::uint32_t value = 0;
    bool nonZero = false;
};

std::uint32_t Fails(int error)
{
    return SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(error);
}

// The seccomp program that answers the faults' calls.
std::vector<sock_filter> FilterOf(const std::vector<Fault>& faults)
{
    std::vector<sock_filter> program{
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    for (const Fault& f : faults) {
        const bool byArgument = f.arg >= 0;
        program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(f.call), 0,
                                   static_cast<std::uint8_t>(byArgument ? 3 : 1)));
        if (byArgument) {
            // The low half of the argument comes first on these little-endian machines.
            program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                                       static_cast<std::uint32_t>(offsetof(seccomp_data, args) + 8 * f.arg)));
            if (f.nonZero)
                program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0));
            else
                program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, f.value, 0, 1));
        }
        program.push_back(BPF_STMT(BPF_RET | BPF_K, f.action));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    return program;
}

// Puts the faults on this process for good (seccomp), so call it in a child. False where it cannot be done.
bool InjectFaults(const std::vector<Fault>& faults)
{
    if (kAuditArch == 0)
        return false;
    std::vector<sock_filter> program = FilterOf(faults);
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// Makes the system calls that `calls` names (its action aside) of this thread, and of the threads it starts
// afterwards, wait `delay` before the kernel makes them, for good, so call it in a child: a disk or a share
// that is slow, made to order. A thread of its own lets each call go on after the delay. False where it
// cannot be done.
bool SlowDown(Fault calls, std::chrono::milliseconds delay)
{
    if (kAuditArch == 0)
        return false;
    calls.action = SECCOMP_RET_USER_NOTIF;
    std::vector<sock_filter> program = FilterOf({calls});
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    const int listener =
        static_cast<int>(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter));
    if (listener < 0)
        return false;
    // It makes no such call itself, and ends with the process.
    std::thread([listener, delay] {
        for (;;) {
            seccomp_notif request{};
            if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0) {
                if (errno == EINTR || errno == ENOENT)
                    continue;  // a signal, or a caller killed meanwhile
                return;
            }
            std::this_thread::sleep_for(delay);
            seccomp_notif_resp response{};
            response.id = request.id;
            response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
            ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
        }
    }).detach();
    return true;
}

// A child that writes value as key k of section S in file, with the faults put on it: its exit code, 0
// when the write went through, else the write's error; 100 when the faults could not be put on.
int WriteUnderFaults(const std::vector<Fault>& faults, const std::string& file, const std::string& value)
{
    return ExitCode(StartChild([&] {
        if (!InjectFaults(faults))
            return 100;
        std::error_code why;
        return WritePrivateProfileString("S", "k", value.c_str(), file, FileUpdate::DefaultDeadline(), why)
                   ? 0
                   : why.value();
    }));
}

// A child process that holds an exclusive flock on path (opened with flags) until it is killed, as the
// ids when given; returns once the lock is held.
pid_t HoldLock(const std::string& path, int flags, const std::optional<Ids>& ids = std::nullopt)
{
    return StartChildThatHolds(
        [&]() -> std::shared_ptr<void> {
            const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
                return nullptr;
            return std::make_shared<int>(fd);
        },
        ids);
}

// A child that holds an open file description lock of type on one byte of path, opened with flags.
pid_t HoldByteLock(const std::string& path, int flags, short type, off_t byte, const std::optional<Ids>& ids)
{
    return StartChildThatHolds(
        [&]() -> std::shared_ptr<void> {
            struct flock lock {};
            lock.l_type = type;
            lock.l_whence = SEEK_SET;
            lock.l_start = byte;
            lock.l_len = 1;
            const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
            if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &lock) != 0)
                return nullptr;
            return std::make_shared<int>(fd);
        },
        ids);
}

std::optional<Ids> NobodyWhenRoot()
{
    return ::geteuid() == 0 ? std::optional<Ids>(kNobody) : std::nullopt;
}

// Whether another open file description holds a lock of the byte of file that a lock of type would meet.
bool ByteLockedByOthers(const std::string& file, off_t byte, short type)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct flock probe {};
    probe.l_type = type;
    probe.l_whence = SEEK_SET;
    probe.l_start = byte;
    probe.l_len = 1;
    const bool held = fd >= 0 && ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    if (fd >= 0)
        ::close(fd);
    return held;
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

// Versions of a file, each a value of key k in section S that begins and ends with the version's own letter:
// a read torn by a rewrite in place holds two.
class LetteredVersions {
public:
    explicit LetteredVersions(size_t size) : padding_(size, 'x') {}
    std::string Value(int version) const
    {
        const char letter = static_cast<char>('a' + version % 26);
        return letter + padding_ + letter;
    }
    std::string Content(int version) const { return std::string(kPrefix) + Value(version) + "\r\n"; }
    // Whether c is one version, whole; checked without a copy, so readers read on without a pause.
    bool Whole(const std::string& c) const
    {
        return c.size() == kPrefix.size() + padding_.size() + 4 && c.compare(0, kPrefix.size(), kPrefix) == 0 &&
               c[kPrefix.size()] == c[c.size() - 3] && c.compare(c.size() - 2, 2, "\r\n") == 0;
    }

private:
    static constexpr std::string_view kPrefix = "[S]\r\nk=";
    std::string padding_;
};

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

    // A second name of a file is a link too: the write parts the names instead of writing the other file.
    ASSERT_EQ(::link(outside.c_str(), dir.file("planted.ini").c_str()), 0);
    EXPECT_TRUE(write("4", dir.file("planted.ini"), why));
    EXPECT_EQ(TempDir::read(outside), "[S]\r\nk=3\r\n");
    EXPECT_EQ(TempDir::read(dir.file("planted.ini")), "[S]\r\nk=4\r\n");
}

TEST(ProfileUpdateSlow, AWriterGivesUpOnAFileThatAnotherWriterHoldsForGood)
{
    TempDir dir;
    const std::string file = dir.write("held.ini", "[S]\r\nk=1\r\n");
    // Another process takes its turn as a writer of the file and keeps it.
    const pid_t holder = StartChildThatHolds([&] {
        auto update = std::make_shared<FileUpdate>(file);
        return update->Locked() ? update : nullptr;
    });
    ASSERT_GT(holder, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "2", file));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::seconds(FileUpdate::kLockWaitSeconds - 1));
    EXPECT_LT(waited, std::chrono::seconds(FileUpdate::kLockWaitSeconds * 3));
    std::error_code why;
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "2", file, std::chrono::steady_clock::now(), why));
    EXPECT_EQ(why, std::errc::operation_would_block);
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

// A user who may write a file has it written, also where a rename would change its owner, group or mode
// or part its hard links, or where the folder takes no new file: the same file is rewritten in place.
// One who may not write it is refused and the file stays as it was.
TEST(ProfileUpdate, EveryWriteTheSystemAllowsGoesThroughAndKeepsTheFileAsItIs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the writers run as other users, which only root can start";
    struct {
        const char* name;
        uid_t folderOwner;
        gid_t folderGroup;
        mode_t folderMode;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool hardLink;  // a second name for the file in the folder
        Ids writer;
        int why;  // 0: written
    } cases[] = {
        {"a file the administrator gave its user, group root",
         kUser1,
         kUser1,
         0755,
         kUser1,
         0,
         0644,
         false,
         {kUser1, kUser1, {}},
         0},
        {"a team file in a setgid folder, written by another member",
         0,
         kTeam,
         02775,
         kUser1,
         kTeam,
         0664,
         false,
         {kUser2, kUser2, {kTeam}},
         0},
        {"root's 0666 file in a 0777 folder, written by nobody", 0, 0, 0777, 0, 0, 0666, false, kNobody, 0},
        {"a 0666 file in a folder the writer cannot write", 0, 0, 0755, 0, 0, 0666, false, kNobody, 0},
        {"the writer's own file with a second link",
         kUser1,
         kUser1,
         0755,
         kUser1,
         kUser1,
         0600,
         true,
         {kUser1, kUser1, {}},
         0},
        {"root's 0644 file in a 0777 folder, written by nobody", 0, 0, 0777, 0, 0, 0644, false, kNobody, EACCES},
        {"nobody's read-only file in his own folder", 65534, 65534, 0755, 65534, 65534, 0444, false, kNobody, EACCES},
    };
    TempDir top;
    ASSERT_EQ(::chmod(top.path().c_str(), 0755), 0);
    for (const auto& c : cases) {
        const std::string folder = top.file(std::to_string(&c - cases));
        const std::string file = top.write(std::to_string(&c - cases) + "/f.ini", "[S]\r\nk=1\r\n");
        ASSERT_EQ(::chown(file.c_str(), c.owner, c.group), 0) << c.name;
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0) << c.name;
        if (c.hardLink) {
            ASSERT_EQ(::link(file.c_str(), (folder + "/other.ini").c_str()), 0) << c.name;
        }
        ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, c.folderGroup), 0) << c.name;
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0) << c.name;
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0) << c.name;

        const pid_t writer = StartChildAs(c.writer, [&] {
            std::error_code why;
            return WritePrivateProfileString("S", "k", "2", file, FileUpdate::DefaultDeadline(), why) ? 0 : why.value();
        });
        EXPECT_EQ(ExitCode(writer), c.why) << c.name;

        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0) << c.name;
        EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
        EXPECT_EQ(after.st_uid, c.owner) << c.name;
        EXPECT_EQ(after.st_gid, c.group) << c.name;
        EXPECT_EQ(after.st_mode & 07777, c.mode) << c.name;
        EXPECT_EQ(after.st_nlink, c.hardLink ? 2u : 1u) << c.name;
        EXPECT_EQ(TempDir::read(file), c.why ? "[S]\r\nk=1\r\n" : "[S]\r\nk=2\r\n") << c.name;
        const std::vector<std::string> names =
            c.hardLink ? std::vector<std::string>{"f.ini", "other.ini"} : std::vector<std::string>{"f.ini"};
        EXPECT_EQ(FilesIn(folder), names) << c.name;
    }
}

// A full disk fails a rewrite in place before its first byte changes: the file stays whole. Once there
// is room, the same write goes through.
TEST(ProfileUpdate, AFullDiskLeavesAFileRewrittenInPlaceWhole)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a small file system of the test's own needs root";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string disk = dir.file("disk");
    fs::create_directories(disk);
    const std::string file = disk + "/f.ini";
    const std::string old = "[S]\r\nk=" + std::string(64 * 1024, 'a') + "\r\n";
    const std::string value(128 * 1024, 'b');
    const pid_t child = StartChild([&] {
        // The small file system is seen by this process alone and goes with it.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k,mode=0777") != 0)
            return 100;
        std::ofstream(file, std::ios::binary) << old;
        ::chmod(file.c_str(), 0666);
        struct stat before {};
        ::stat(file.c_str(), &before);
        {
            std::ofstream filler(disk + "/filler", std::ios::binary);
            const std::string block(4096, 'x');
            while (filler << block && filler.flush()) {
            }
        }
        // Root's file in a folder everyone may write: nobody's write is made in place.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            return 101;
        std::error_code why;
        if (WritePrivateProfileString("S", "k", value.c_str(), file, FileUpdate::DefaultDeadline(), why) ||
            why != std::errc::no_space_on_device)
            return 1;
        if (TempDir::read(file) != old)
            return 2;
        ::unlink((disk + "/filler").c_str());
        if (!WritePrivateProfileString("S", "k", value.c_str(), file, FileUpdate::DefaultDeadline(), why))
            return 3;
        struct stat after {};
        ::stat(file.c_str(), &after);
        return TempDir::read(file) == "[S]\r\nk=" + value + "\r\n" && after.st_ino == before.st_ino &&
                       after.st_uid == 0 && (after.st_mode & 07777) == 0666
                   ? 0
                   : 4;
    });
    // 1: the write did not fail for the full disk; 2: it left the file changed; 3, 4: the later write
    // failed or changed the file's owner or mode.
    EXPECT_EQ(ExitCode(child), 0);
}

// Readers of a file that is rewritten in place see each version whole: the old one or the new one.
TEST(ProfileUpdate, ReadersNeverSeeAFileHalfRewrittenInPlace)
{
    TempDir dir;
    const std::string file = dir.write("f.ini", "[S]\r\nk=" + std::string(100000, 'a') + "\r\n[E]\r\nend=1\r\n");
    // A second link: a rename would part the names, so the file is rewritten in place.
    ASSERT_EQ(::link(file.c_str(), dir.file("other.ini").c_str()), 0);
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    const pid_t reader = StartChild([&] {
        ::close(done[1]);
        std::string value(1 << 20, '\0');
        int reads = 0;
        for (pollfd p{done[0], POLLIN, 0}; ::poll(&p, 1, 0) == 0; ++reads) {
            DWORD n = GetPrivateProfileString("S", "k", "", value.data(), static_cast<DWORD>(value.size()),
                                              dir.file("other.ini"));
            char end[8] = {};
            GetPrivateProfileString("E", "end", "", end, sizeof end, dir.file("other.ini"));
            // The value is one letter repeated, 100000 or 300000 times, and the file goes on after it.
            if ((n != 100000 && n != 300000) || std::string(value.data(), n) != std::string(n, value[0]) ||
                std::string(end) != "1")
                return 1;
        }
        return reads > 0 ? 0 : 2;
    });
    ::close(done[0]);
    for (int i = 0; i < 100; ++i) {
        const std::string value(i % 2 ? 100000 : 300000, static_cast<char>('a' + i % 26));
        ASSERT_TRUE(WritePrivateProfileString("S", "k", value.c_str(), file)) << i;
    }
    ::close(done[1]);
    EXPECT_EQ(ExitCode(reader), 0);                                            // 1: a reader saw a half-written file
    EXPECT_TRUE(TempDir::read(dir.file("other.ini")) == TempDir::read(file));  // both names: the last version
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"f.ini", "other.ini"}));
}

// Whoever may open the folder, but not the file, cannot hold back its writers: a process that holds
// the folder's lock changes nothing for them, also for writers that create the same new files at once.
TEST(ProfileUpdate, AReaderOfTheFolderAloneHoldsBackNoWriter)
{
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string file = dir.write("f.ini", "[S]\r\nk=1\r\n");
    // As root, the holder is nobody, who may only read the folder.
    const pid_t holder =
        HoldLock(dir.path(), O_RDONLY | O_DIRECTORY, ::geteuid() == 0 ? std::optional<Ids>(kNobody) : std::nullopt);
    ASSERT_GT(holder, 0);
    auto soon = [] { return std::chrono::steady_clock::now() + std::chrono::seconds(2); };
    std::error_code why;
    EXPECT_TRUE(WritePrivateProfileString("S", "k", "2", file, soon(), why)) << why.message();

    constexpr int kWriters = 4;
    constexpr int kFiles = 20;
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.push_back(StartChild([&, w] {
            std::error_code error;
            for (int f = 0; f < kFiles; ++f) {
                const std::string key = "w" + std::to_string(w);
                if (!WritePrivateProfileString("S", key.c_str(), "1", dir.file("new" + std::to_string(f) + ".ini"),
                                               soon(), error))
                    return 1;
            }
            return 0;
        }));
    for (pid_t pid : writers)
        EXPECT_EQ(ExitCode(pid), 0);
    ::kill(holder, SIGKILL);
    WaitFor(holder);
    EXPECT_EQ(TempDir::read(file), "[S]\r\nk=2\r\n");
    for (int f = 0; f < kFiles; ++f)  // none of the writers that made a file at once lost its key
        EXPECT_EQ(KeysOf(dir.file("new" + std::to_string(f) + ".ini"), "S"),
                  (std::set<std::string>{"w0", "w1", "w2", "w3"}))
            << f;
    EXPECT_EQ(FilesIn(dir.path()).size(), 1u + kFiles);
}

// A new file that root makes in a user's folder is the folder owner's, as an inherited right makes it
// on Windows, so the user can write it afterwards; in root's own folder it stays root's.
TEST(ProfileUpdate, ANewFileRootMakesInAUsersFolderIsTheUsers)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root makes files for other users";
    const mode_t oldMask = ::umask(022);
    struct {
        const char* name;
        uid_t owner;
        gid_t group;
        mode_t mode;
    } cases[] = {
        {"a user's folder", kUser1, kUser1, 0755},
        {"a team's setgid folder", kUser1, kTeam, 02775},
        {"root's own folder", 0, 0, 0755},
    };
    TempDir top;
    ASSERT_EQ(::chmod(top.path().c_str(), 0755), 0);
    for (const auto& c : cases) {
        const std::string folder = top.file(std::to_string(&c - cases));
        fs::create_directories(folder);
        ASSERT_EQ(::chown(folder.c_str(), c.owner, c.group), 0) << c.name;
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0) << c.name;
        const std::string file = folder + "/trazo.ini";
        ASSERT_TRUE(WritePrivateProfileString("S", "k", "1", file)) << c.name;
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << c.name;
        EXPECT_EQ(st.st_uid, c.owner) << c.name;
        EXPECT_EQ(st.st_gid, c.group) << c.name;
        EXPECT_EQ(st.st_mode & 07777, 0644u) << c.name;
        const pid_t user = StartChildAs({c.owner, c.group, {}},
                                        [&] { return WritePrivateProfileString("S", "k", "2", file) ? 0 : 1; });
        EXPECT_EQ(ExitCode(user), 0) << c.name;
        EXPECT_EQ(TempDir::read(file), "[S]\r\nk=2\r\n") << c.name;
    }
    ::umask(oldMask);
}

// The umask is read, never changed: a file another thread makes meanwhile gets it all the same.
TEST(ProfileUpdate, TheNewFileModeLeavesTheUmaskOfOtherThreadsAlone)
{
    const mode_t oldMask = ::umask(027);
    EXPECT_EQ(NewFileMode(), 0640u);
    TempDir dir;
    std::atomic<bool> done{false};
    std::thread asker([&] {
        while (!done)
            NewFileMode();
    });
    int wrong = 0;
    const std::string file = dir.file("made");
    for (int i = 0; i < 20000; ++i) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        struct stat st {};
        ::fstat(fd, &st);
        wrong += (st.st_mode & 0777) != 0640;
        ::close(fd);
        ::unlink(file.c_str());
    }
    done = true;
    asker.join();
    EXPECT_EQ(wrong, 0);
    ::umask(0);
    EXPECT_EQ(NewFileMode(), 0666u);
    ::umask(oldMask);
}

// A reader never gets a file in the middle of its rewrite in place: past its wait the read fails, as for a
// file another program holds open on Windows, instead of reading the new content over the old.
TEST(ProfileUpdate, AReaderGetsNothingFromAFileInTheMiddleOfItsRewriteInPlace)
{
    if (::geteuid() != 0 || kAuditArch == 0)
        GTEST_SKIP() << "the writer runs as nobody, stopped in the middle by a fault made to order";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    // Root's 0666 file in root's folder: nobody's write is made in place.
    const std::string file = dir.write("f.ini", "[S]\r\nfirst=1\r\nlast=end\r\n");
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    const std::string rewritten = "[S]\r\nlast=end\r\n";
    const pid_t writer = StartChildAs(kNobody, [&] {
        // The writer stops where it would cut the file to its new length: the new content lies over the old.
        std::signal(SIGSYS, [](int) { ::raise(SIGSTOP); });
        if (!InjectFaults({{SYS_ftruncate, SECCOMP_RET_TRAP, 1, static_cast<std::uint32_t>(rewritten.size())}}))
            return 100;
        WritePrivateProfileString("S", "first", nullptr, file);
        return 0;
    });
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, WUNTRACED), writer);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the writer ended with " << status;
    ASSERT_EQ(TempDir::read(file), rewritten + "ast=end\r\n");
    EXPECT_EQ(ReadRegularFile(file, 1 << 20), std::nullopt);
    EXPECT_EQ(KeysOf(file, "S"), std::set<std::string>{});
    ::kill(writer, SIGKILL);
    WaitFor(writer);
}

// Only a writer that rewrites a file in place makes its readers wait. Someone who may only read the file
// and locks it (flock) holds back neither its readers nor its writers; a writer that replaces it by
// rename holds back the other writers only.
TEST(ProfileUpdate, OnlyARewriteInPlaceMakesReadersWait)
{
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string content = "[S]\r\nk=1\r\n";
    const std::string file = dir.write("f.ini", content);
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    struct {
        const char* name;
        std::function<std::shared_ptr<void>()> take;
        std::optional<Ids> ids;
        bool writersWait;
    } cases[] = {
        {"a reader's flock -x",
         [&]() -> std::shared_ptr<void> {
             const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
             if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
                 return nullptr;
             return std::make_shared<int>(fd);
         },
         NobodyWhenRoot(), false},
        {"a writer in its turn",
         [&]() -> std::shared_ptr<void> {
             auto update = std::make_shared<FileUpdate>(file);
             return update->Locked() ? update : nullptr;
         },
         std::nullopt, true},
    };
    for (const auto& c : cases) {
        const pid_t holder = StartChildThatHolds(c.take, c.ids);
        ASSERT_GT(holder, 0) << c.name;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ReadRegularFile(file, 1 << 20), content) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(FileUpdate::kReadLockWaitSeconds))
            << c.name;
        // The deadline has passed already: only a lock that is free right away is had.
        std::error_code why;
        EXPECT_EQ(WritePrivateProfileString("S", "k", "2", file, std::chrono::steady_clock::now(), why), !c.writersWait)
            << c.name << ": " << why.message();
        ::kill(holder, SIGKILL);
        WaitFor(holder);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    }
}

// A reader may hold back a rewrite in place, as a Windows program that opens a file without sharing it
// for writing does, but never a rename, and only until the writer's deadline, with the cause named.
TEST(ProfileUpdate, AReaderHoldsBackOnlyARewriteInPlaceAndOnlyUntilTheDeadline)
{
    struct {
        const char* name;
        bool secondName;  // a rename would part the names: the file is rewritten in place
    } cases[] = {{"a file replaced by rename", false}, {"a file rewritten in place", true}};
    for (const auto& c : cases) {
        TempDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        const std::string file = dir.write("f.ini", "[S]\r\nk=1\r\n");
        ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
        if (c.secondName) {
            ASSERT_EQ(::link(file.c_str(), dir.file("other.ini").c_str()), 0);
        }
        const pid_t reader = HoldByteLock(file, O_RDONLY, F_RDLCK, detail::kRewriteByte, NobodyWhenRoot());
        ASSERT_GT(reader, 0) << c.name;
        std::error_code why;
        const bool written = WritePrivateProfileString(
            "S", "k", "2", file, std::chrono::steady_clock::now() + std::chrono::milliseconds(500), why);
        ::kill(reader, SIGKILL);
        WaitFor(reader);
        EXPECT_EQ(written, !c.secondName) << c.name;
        EXPECT_EQ(why, c.secondName ? std::make_error_code(std::errc::operation_would_block) : std::error_code())
            << c.name;
        EXPECT_EQ(TempDir::read(file), c.secondName ? "[S]\r\nk=1\r\n" : "[S]\r\nk=2\r\n") << c.name;
    }
}

// A writer that rewrites a file in place again at once after each rewrite lets a reader that waits in
// between read first: readers try again only after short sleeps, and would otherwise find the file
// taken every time until their bound.
TEST(ProfileUpdate, AWriterThatRewritesAgainAtOnceLetsAWaitingReaderIn)
{
    TempDir dir;
    const std::string file = dir.write("f.ini", "[S]\r\nk=1\r\n");
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const auto later = [](std::chrono::milliseconds wait) { return std::chrono::steady_clock::now() + wait; };
    ASSERT_TRUE(detail::LockRewrite(fd, later(std::chrono::seconds(30))));
    const pid_t reader = StartChild([&] { return ReadRegularFile(file, 1 << 20) == "[S]\r\nk=1\r\n" ? 0 : 1; });
    // Rewrites, each a moment long and the next at once, for longer than the reader may wait.
    for (const auto until = later(std::chrono::seconds(FileUpdate::kReadLockWaitSeconds + 1));
         std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        detail::EndRewrite(fd);
        ASSERT_TRUE(detail::LockRewrite(fd, later(std::chrono::seconds(30))));
    }
    detail::EndRewrite(fd);
    ::close(fd);
    EXPECT_EQ(ExitCode(reader), 0) << "the reader found the file taken at every try and read nothing";
}

// Readers that read a file without pause cannot hold off a writer that rewrites it in place: they go in past
// the waiting writer only beside those that read before it came, so once those have left, the ones after
// them wait for the writer; each still reads a whole version. nobody's write of root's 0666 file in root's folder is
// made in place. The writer's deadline only ends a wait that never ends: a busy machine stretches every read.
TEST(ProfileUpdateSlow, ReadersThatReadWithoutPauseLetARewriteInPlaceThrough)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the writer runs as nobody on a file of root's";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const LetteredVersions versions(5 << 20);
    const std::string file = dir.write("f.ini", versions.Content(0));
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    constexpr int kReaders = 4;
    constexpr int kWrites = 20;
    int started[2];
    int done[2];
    ASSERT_EQ(::pipe(started), 0);
    ASSERT_EQ(::pipe(done), 0);
    std::vector<pid_t> readers;
    for (int r = 0; r < kReaders; ++r)
        readers.push_back(StartChild([&] {
            ::close(done[1]);
            bool first = true;
            for (pollfd p{done[0], POLLIN, 0}; ::poll(&p, 1, 0) == 0;) {
                const std::optional<std::string> content = ReadRegularFile(file, 64 << 20);
                if (!content)
                    continue;  // a read that waited past its bound; the writer's success is the point here
                if (!versions.Whole(*content))
                    return 1;
                if (std::exchange(first, false))
                    ::write(started[1], "r", 1);
            }
            return 0;
        }));
    ::close(started[1]);
    ::close(done[0]);
    char byte = 0;
    for (int r = 0; r < kReaders; ++r)  // every reader reads before the writer starts
        ASSERT_EQ(::read(started[0], &byte, 1), 1);
    const pid_t writer = StartChildAs(kNobody, [&] {
        std::error_code why;
        for (int i = 1; i <= kWrites; ++i)
            if (!WritePrivateProfileString("S", "k", versions.Value(i).c_str(), file,
                                           std::chrono::steady_clock::now() + std::chrono::minutes(3), why))
                return why.value() ? why.value() : 1;
        return 0;
    });
    const int failed = ExitCode(writer);
    ::close(done[1]);
    for (pid_t pid : readers)
        EXPECT_EQ(ExitCode(pid), 0) << "1: a reader saw a file that was no whole version";
    ::close(started[0]);
    EXPECT_EQ(failed, 0) << "nobody's rewrite in place failed: " << std::generic_category().message(failed);
    EXPECT_TRUE(TempDir::read(file) == versions.Content(failed == 0 ? kWrites : 0));
}

// Slow readers that keep coming hold off a writer that rewrites the file in place only while the readers in
// before it, and those that came in past it meanwhile, finish their read: a new reader every 200 ms, each
// read about 0.9 s (its first read of the disk slowed by that much: one delay, which a busy machine stretches
// little), and every write goes through by its usual deadline. Every read is a whole version, read within
// its bound.
TEST(ProfileUpdateSlow, SlowReadersThatKeepComingLetARewriteInPlaceThrough)
{
    if (ExitCode(StartChild([] { return SlowDown({SYS_pread64, 0}, std::chrono::milliseconds(1)) ? 0 : 100; })) != 0)
        GTEST_SKIP() << "the reads cannot be slowed by a fault made to order here";
    TempDir dir;
    const LetteredVersions versions(1 << 20);
    const std::string file = dir.write("f.ini", versions.Content(0));
    // A second link: a rename would part the names, so the file is rewritten in place.
    ASSERT_EQ(::link(file.c_str(), dir.file("other.ini").c_str()), 0);
    constexpr int kWrites = 5;
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    // Its exit code: 0 when every reader read a whole version, else the first reader's failure.
    const pid_t readers = StartChild([&] {
        ::close(done[1]);
        std::vector<pid_t> started;
        for (pollfd p{done[0], POLLIN, 0}; ::poll(&p, 1, 200) == 0;)
            started.push_back(StartChild([&] {
                // Its first read of the disk, at offset 0, is slow.
                if (!SlowDown({SYS_pread64, 0, 3, 0}, std::chrono::milliseconds(900)))
                    return 100;
                const std::optional<std::string> content = ReadRegularFile(file, 4 << 20);
                return !content ? 2 : versions.Whole(*content) ? 0 : 1;
            }));
        int failure = 0;
        for (pid_t pid : started) {
            const int code = ExitCode(pid);
            failure = failure == 0 ? code : failure;
        }
        return failure;
    });
    ::close(done[0]);
    // The writer comes once a reader reads.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!ByteLockedByOthers(file, detail::kRewriteByte, F_WRLCK) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const pid_t writer = StartChild([&] {
        std::error_code why;
        for (int i = 1; i <= kWrites; ++i)
            if (!WritePrivateProfileString("S", "k", versions.Value(i).c_str(), file, FileUpdate::DefaultDeadline(),
                                           why))
                return why.value() ? why.value() : 1;
        return 0;
    });
    const int failed = ExitCode(writer);
    ::close(done[1]);
    EXPECT_EQ(ExitCode(readers), 0) << "1: a reader saw a file that was no whole version; 2: a reader read nothing";
    EXPECT_EQ(failed, 0) << "the rewrite in place failed: " << std::generic_category().message(failed);
    EXPECT_TRUE(TempDir::read(file) == versions.Content(failed == 0 ? kWrites : 0));
}

// A reader that does not finish its read holds off a writer that waits to rewrite the file in place, but
// no other reader: they read the file as it was before the write, within their bound, also while the waiting
// writer is stopped too, or when the one that does not finish went in past the waiting writer, and the writer
// goes through once that reader lets go. The one that does not finish may only read the file: nobody, on
// root's 0666 file in root's folder, which nobody's write rewrites in place.
TEST(ProfileUpdateSlow, AReaderThatDoesNotFinishMakesNoOtherReaderFail)
{
    if (::geteuid() != 0 || kAuditArch == 0)
        GTEST_SKIP() << "the reader and the writer run as nobody; the reader is stopped by a fault made to order";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string before = "[Trazo]\r\nDBPATH=/old\r\n";
    const std::string file = dir.write("trazo.ini", before);
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    const auto holdTheRewriteByte = [&] {
        return HoldByteLock(file, O_RDONLY, F_RDLCK, detail::kRewriteByte, kNobody);
    };
    const auto stopMidRead = [&] {
        const pid_t reader = StartChildAs(kNobody, [&] {
            // It stops at its first read of the content, with its read lock taken.
            std::signal(SIGSYS, [](int) { ::raise(SIGSTOP); });
            if (!InjectFaults({{SYS_pread64, SECCOMP_RET_TRAP}}))
                return 100;
            return ReadRegularFile(file, 1 << 20) ? 0 : 1;
        });
        int status = 0;
        return ::waitpid(reader, &status, WUNTRACED) == reader && WIFSTOPPED(status) ? reader : -1;
    };
    struct {
        const char* name;
        std::function<pid_t()> startReader;  // one before the writer: its pid once it holds its lock
        bool writerStopped;
        // Else the one before the writer does not finish. Here one stops in its read after it went in past the
        // waiting writer, and then the one before lets go.
        bool stoppedPastTheWriter;
    } cases[] = {
        {"a read-only holder of the rewrite byte", holdTheRewriteByte, false, false},
        {"a reader stopped in the middle of its read", stopMidRead, false, false},
        {"a read-only holder of the rewrite byte, and the waiting writer stopped", holdTheRewriteByte, true, false},
        {"a reader stopped in the middle of its read past the waiting writer", holdTheRewriteByte, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << before;
        pid_t reader = c.startReader();
        ASSERT_GT(reader, 0);
        const pid_t writer = StartChildAs(kNobody, [&] {
            std::error_code why;
            return WritePrivateProfileString("Trazo", "DBPATH", "/new", file,
                                             std::chrono::steady_clock::now() + std::chrono::seconds(60), why)
                       ? 0
                       : why.value();
        });
        // The writer shows that it waits for the readers before it (kPendingByte).
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!ByteLockedByOthers(file, detail::kPendingByte, F_RDLCK) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(ByteLockedByOthers(file, detail::kPendingByte, F_RDLCK)) << "the writer never waited";
        if (c.writerStopped) {
            ::kill(writer, SIGSTOP);
            int status = 0;
            EXPECT_EQ(::waitpid(writer, &status, WUNTRACED), writer);
        }
        if (c.stoppedPastTheWriter) {
            const pid_t passing = stopMidRead();
            EXPECT_GT(passing, 0) << "the reader did not stop in its read";
            EXPECT_TRUE(ByteLockedByOthers(file, detail::kPassingByte, F_WRLCK)) << "the reader did not go in past";
            if (passing > 0) {
                ::kill(reader, SIGKILL);
                WaitFor(reader);
                reader = passing;
            }
        }
        for (int i = 1; i <= 3; ++i) {
            char value[64] = "";
            GetPrivateProfileString("Trazo", "DBPATH", "default", value, sizeof value, file);
            EXPECT_STREQ(value, "/old") << "read " << i;
        }
        EXPECT_TRUE(ByteLockedByOthers(file, detail::kPendingByte, F_RDLCK)) << "the writer stopped waiting";
        ::kill(reader, SIGKILL);
        WaitFor(reader);
        ::kill(writer, SIGCONT);
        const int why = ExitCode(writer);
        EXPECT_EQ(why, 0) << "the writer failed once the reader let go: " << std::generic_category().message(why);
        EXPECT_EQ(TempDir::read(file), "[Trazo]\r\nDBPATH=/new\r\n");
    }
}

// A program may do what it likes with its signals: a handler of its own that restarts system calls, the
// signal ignored, or the signal blocked and read through signalfd. The waits for a writer that rewrites the
// file in place still end at their deadline, and every signal the program sends itself meanwhile reaches it.
TEST(ProfileUpdateSlow, LockWaitsEndAtTheirDeadlineWhateverTheProgramDoesWithItsSignals)
{
    constexpr int kSignals = 10;
    constexpr auto kWait = std::chrono::seconds(1);
    constexpr auto kMargin = std::chrono::seconds(5);
    static std::atomic<int> handled{0};
    static int signalFd = -1;
    struct {
        const char* name;
        std::function<void()> setUp;
        std::function<int()> arrived;  // how many of the program's signals reached it; none when it ignores them
    } cases[] = {
        {"a handler of its own that restarts system calls",
         [] {
             struct sigaction action {};
             action.sa_handler = [](int) { ++handled; };
             action.sa_flags = SA_RESTART;
             ::sigemptyset(&action.sa_mask);
             ::sigaction(SIGRTMAX, &action, nullptr);
         },
         [] { return handled.load(); }},
        {"the signal ignored", [] { std::signal(SIGRTMAX, SIG_IGN); }, nullptr},
        {"the signal blocked in every thread and read through signalfd",
         [] {
             sigset_t set;
             ::sigemptyset(&set);
             ::sigaddset(&set, SIGRTMAX);
             ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
             signalFd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
         },
         [] {
             int n = 0;
             for (signalfd_siginfo info{}; ::read(signalFd, &info, sizeof info) == sizeof info;)
                 ++n;
             return n;
         }},
    };
    const char* const failures[] = {"", "the write did not fail at its deadline", "the write outlasted its deadline",
                                    "the read outlasted its bound", "the program's own signals did not all reach it"};
    TempDir dir;
    const std::string file = dir.write("f.ini", "[S]\r\nk=1\r\n");
    for (const auto& c : cases) {
        // A writer in the middle of its rewrite in place: it holds the writers' turn and keeps readers out.
        const pid_t holder = StartChildThatHolds([&]() -> std::shared_ptr<void> {
            const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0 || !detail::LockByteWithin(fd, detail::kTurnByte, F_WRLCK, {}) ||
                !detail::LockByteWithin(fd, detail::kRewriteByte, F_WRLCK, {}))
                return nullptr;
            return std::make_shared<int>(fd);
        });
        ASSERT_GT(holder, 0) << c.name;
        const pid_t program = StartChild([&] {
            std::error_code why;
            // A wait before the program sets its signals up, as in one that reads its settings first.
            WritePrivateProfileString("S", "k", "2", file,
                                      std::chrono::steady_clock::now() + std::chrono::milliseconds(100), why);
            c.setUp();
            std::thread sender([] {
                for (int i = 0; i < kSignals; ++i) {
                    ::kill(::getpid(), SIGRTMAX);
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            });
            const auto start = std::chrono::steady_clock::now();
            const bool written = WritePrivateProfileString("S", "k", "2", file, start + kWait, why);
            const auto wrote = std::chrono::steady_clock::now();
            const bool read = ReadRegularFile(file, 1 << 20).has_value();
            const auto readIn = std::chrono::steady_clock::now() - wrote;
            sender.join();
            if (written || why != std::errc::operation_would_block)
                return 1;
            if (wrote - start > kWait + kMargin)
                return 2;
            if (read || readIn > std::chrono::seconds(FileUpdate::kReadLockWaitSeconds) + kMargin)
                return 3;
            return c.arrived && c.arrived() != kSignals ? 4 : 0;
        });
        // Past this the waits hang on the holder: it lets go, and the program goes on.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int status = 0;
        bool ended = false;
        while (!(ended = ::waitpid(program, &status, WNOHANG) == program) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::kill(holder, SIGKILL);
        WaitFor(holder);
        if (!ended)
            status = WaitFor(program);
        EXPECT_TRUE(ended) << c.name << ": the waits lasted until the holder of the lock let go";
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        EXPECT_EQ(code, 0) << c.name << ": " << (code > 0 && code < 5 ? failures[code] : "the program was killed");
    }
}

// A rewrite in place that fails after its first bytes changed puts the old content back and fails.
TEST(ProfileUpdate, ARewriteInPlaceThatFailsMidwayPutsTheOldContentBack)
{
    if (kAuditArch == 0)
        GTEST_SKIP() << "no faults made to order on this machine";
    const std::string old = "[S]\r\nk=" + std::string(5000, 'a') + "\r\n";
    const std::string longer(9000, 'b');
    const std::string shorter = "b";
    auto sizeWith = [](const std::string& value) { return static_cast<std::uint32_t>(value.size() + 9); };
    struct {
        const char* name;
        std::string value;
        Fault fault;
    } cases[] = {
        {"a write that finds the disk full", longer, {SYS_pwrite64, Fails(ENOSPC), 2, sizeWith(longer)}},
        {"a cut to the new length that fails", shorter, {SYS_ftruncate, Fails(EIO), 1, sizeWith(shorter)}},
        {"a sync that fails", longer, {SYS_fsync, Fails(EIO)}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string file = dir.write("f.ini", old);
        ASSERT_EQ(::link(file.c_str(), dir.file("other.ini").c_str()), 0);
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        EXPECT_EQ(WriteUnderFaults({c.fault}, file, c.value), static_cast<int>(c.fault.action & SECCOMP_RET_DATA))
            << c.name;
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
        EXPECT_TRUE(TempDir::read(file) == old) << c.name;
    }
}

// A copy-on-write file system needs free room even to overwrite: a rewrite in place that would not fit
// fails before its first byte changes, and goes through once there is room.
TEST(ProfileUpdate, AFullCopyOnWriteDiskLeavesAFileRewrittenInPlaceWhole)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a btrfs image of the test's own needs root";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string image = dir.file("btrfs.img");
    const std::string disk = dir.file("disk");
    fs::create_directories(disk);
    const std::string file = disk + "/f.ini";
    std::string old = "[S]\r\n";
    for (int i = 0; i < 100000; ++i)
        old += "key" + std::to_string(i) + "=" + std::string(60, 'a') + "\r\n";
    auto written = [&](const char* value) {
        // The first key changed, the rest as it was.
        return "[S]\r\nkey0=" + std::string(value) + old.substr(old.find("\r\n", 5));
    };
    const pid_t child = StartChild([&] {
        // The file system is seen by this process alone; its loop device goes with the mount.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            !std::ofstream(image, std::ios::binary) || ::truncate(image.c_str(), 200 << 20) != 0 ||
            std::system(("mkfs.btrfs -q '" + image + "' >/dev/null 2>&1").c_str()) != 0 ||
            std::system(("mount -o loop '" + image + "' '" + disk + "' >/dev/null 2>&1").c_str()) != 0 ||
            ::chmod(disk.c_str(), 0755) != 0)
            return 100;
        std::ofstream(file, std::ios::binary) << old;
        ::chmod(file.c_str(), 0666);
        struct stat before {};
        ::stat(file.c_str(), &before);
        // The disk filled up, then 3 MB of it given back.
        const std::string filler = disk + "/filler";
        {
            std::ofstream fill(filler, std::ios::binary);
            const std::string block(1 << 16, 'x');
            while (fill << block && fill.flush()) {
            }
        }
        ::truncate(filler.c_str(), std::max<off_t>(fs::file_size(filler) - (3 << 20), 0));
        ::sync();
        struct statfs room {};
        if (::statfs(disk.c_str(), &room) != 0 || room.f_bavail * room.f_bsize >= old.size())
            return 5;
        // Nobody writes root's 0666 file in root's folder: in place.
        auto nobodyWrites = [&](const char* value) {
            return ExitCode(StartChildAs(kNobody, [&] {
                std::error_code why;
                return WritePrivateProfileString("S", "key0", value, file, FileUpdate::DefaultDeadline(), why)
                           ? 0
                           : why.value();
            }));
        };
        if (nobodyWrites("b") != ENOSPC)
            return 1;
        if (TempDir::read(file) != old)
            return 2;
        ::unlink(filler.c_str());
        ::sync();
        if (nobodyWrites("c") != 0)
            return 3;
        struct stat after {};
        ::stat(file.c_str(), &after);
        return TempDir::read(file) == written("c") && after.st_ino == before.st_ino && after.st_uid == 0 &&
                       (after.st_mode & 07777) == 0666
                   ? 0
                   : 4;
    });
    const int code = ExitCode(child);
    if (code == 100)
        GTEST_SKIP() << "no btrfs image could be made and mounted (mkfs.btrfs, a loop device)";
    // 1: the write did not fail for the full disk; 2: it left the file changed; 3, 4: the later write
    // failed or changed the file's owner or mode; 5: the disk was not as full as wanted.
    EXPECT_EQ(code, 0);
}

// A folder without room for the temporary file fails the write, with the file whole: it is not rewritten
// in place instead.
TEST(ProfileUpdate, NoRoomForATemporaryFailsTheWrite)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a small file system of the test's own needs root";
    TempDir dir;
    const std::string disk = dir.file("disk");
    fs::create_directories(disk);
    const std::string file = disk + "/f.ini";
    const pid_t child = StartChild([&] {
        // Room for the folder and one file, no more.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m,nr_inodes=2") != 0)
            return 100;
        std::ofstream(file, std::ios::binary) << "[S]\r\nk=1\r\n";
        std::error_code why;
        if (WritePrivateProfileString("S", "k", "2", file, FileUpdate::DefaultDeadline(), why) ||
            why != std::errc::no_space_on_device)
            return 1;
        return TempDir::read(file) == "[S]\r\nk=1\r\n" && FilesIn(disk) == std::vector<std::string>{"f.ini"} ? 0 : 2;
    });
    // 1: the write did not fail for want of room; 2: it changed the file or left something behind.
    EXPECT_EQ(ExitCode(child), 0);
}

// A file system that can neither rename without replacing nor link (VirtualBox shared folders, many FUSE
// file systems) still gets new files, also from writers that make the same files at once.
TEST(ProfileUpdate, NewFilesAreMadeWhereTheFileSystemHasNoLinks)
{
    if (kAuditArch == 0)
        GTEST_SKIP() << "no faults made to order on this machine";
    TempDir dir;
    constexpr int kWriters = 4;
    constexpr int kFiles = 10;
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.push_back(StartChild([&, w] {
            if (!InjectFaults({{SYS_renameat2, Fails(EINVAL), 4, 0, true}, {SYS_linkat, Fails(EPERM)}}))
                return 100;
            const std::string key = "w" + std::to_string(w);
            std::error_code why;
            for (int f = 0; f < kFiles; ++f)
                if (!WritePrivateProfileString("S", key.c_str(), "1", dir.file("new" + std::to_string(f) + ".ini"),
                                               FileUpdate::DefaultDeadline(), why))
                    return why.value();
            return 0;
        }));
    for (pid_t pid : writers)
        EXPECT_EQ(ExitCode(pid), 0);
    for (int f = 0; f < kFiles; ++f)  // none of the writers that made a file at once lost its key
        EXPECT_EQ(KeysOf(dir.file("new" + std::to_string(f) + ".ini"), "S"),
                  (std::set<std::string>{"w0", "w1", "w2", "w3"}))
            << f;
    EXPECT_EQ(FilesIn(dir.path()).size(), static_cast<size_t>(kFiles));
}

// A lease on the file (a file server's oplock or delegation) is broken by the first open; the open is
// made again until the holder lets go.
TEST(ProfileUpdate, ALeaseOnTheFileIsWaitedFor)
{
    static int leased = -1;
    struct {
        const char* name;
        short lease;
        int flags;  // of the holder's descriptor
        bool read;  // else written
    } cases[] = {
        {"a read lease and a writer", F_RDLCK, O_RDONLY, false},
        {"a write lease and a reader", F_WRLCK, O_WRONLY, true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string file = dir.write("f.ini", "[S]\r\nk=1\r\n");
        const pid_t holder = StartChildThatHolds([&]() -> std::shared_ptr<void> {
            // Lets go when told to, by SIGIO.
            std::signal(SIGIO, [](int) { ::fcntl(leased, F_SETLEASE, F_UNLCK); });
            leased = ::open(file.c_str(), c.flags | O_CLOEXEC);
            if (leased < 0 || ::fcntl(leased, F_SETLEASE, c.lease) != 0)
                return nullptr;
            return std::make_shared<int>(leased);
        });
        ASSERT_GT(holder, 0) << c.name;
        if (c.read) {
            EXPECT_EQ(ReadRegularFile(file, 1 << 20), "[S]\r\nk=1\r\n") << c.name;
        } else {
            std::error_code why;
            EXPECT_TRUE(WritePrivateProfileString("S", "k", "2", file, FileUpdate::DefaultDeadline(), why))
                << c.name << ": " << why.message();
            EXPECT_EQ(TempDir::read(file), "[S]\r\nk=2\r\n") << c.name;
        }
        ::kill(holder, SIGKILL);
        WaitFor(holder);
    }
}

// A read that fails tells why.
TEST(ProfileUpdate, AFailedReadNamesItsCause)
{
    if (kAuditArch == 0)
        GTEST_SKIP() << "no faults made to order on this machine";
    TempDir dir;
    const std::string file = dir.write("f.ini", "[S]\r\nk=1\r\n");
    struct {
        const char* name;
        std::uintmax_t maxSize;
        std::vector<Fault> faults;
        int why;
    } cases[] = {
        {"a file too large", 4, {}, EFBIG},
        {"a read error of the disk", 1 << 20, {{SYS_pread64, Fails(EIO)}}, EIO},
    };
    for (const auto& c : cases) {
        const pid_t reader = StartChild([&] {
            if (!c.faults.empty() && !InjectFaults(c.faults))
                return 100;
            FileUpdate update(file);
            return update.Read(c.maxSize) ? 0 : update.Error().value();
        });
        EXPECT_EQ(ExitCode(reader), c.why) << c.name;
    }
}

// Writers that contend for one file get their turns roughly in order: none loses every race until its
// deadline, also not to a writer that writes again right after its turn. Some write as nobody, in place;
// the others replace the file by rename.
TEST(ProfileUpdateSlow, ContendingWritersAllGetTheirTurn)
{
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string file = dir.write("f.ini", "[S]\r\n;" + std::string(1 << 20, 'x') + "\r\n");
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    constexpr int kWriters = 8;
    constexpr int kWrites = 150;
    // Fair turns: while one writer waits for its turn, the others write a few rounds at most. Counted in
    // writes, not in time, which a busy machine stretches; the deadline only ends a wait that never ends.
    constexpr int kRounds = 20;
    constexpr auto kWait = std::chrono::seconds(30);
    // The writes made so far by all writers, in memory that they share.
    void* shared = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* writes = new (shared) std::atomic<int>(0);
    // A writer that gives up or waits too long says which it is, where and why.
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        const bool asNobody = w % 2 && ::geteuid() == 0;
        auto write = [&, w, asNobody] {
            ::close(report[0]);
            const std::string key = "w" + std::to_string(w);
            std::error_code why;
            for (int i = 0; i < kWrites; ++i) {
                const auto start = std::chrono::steady_clock::now();
                const int before = writes->load();
                const bool written =
                    WritePrivateProfileString("S", key.c_str(), std::to_string(i).c_str(), file, start + kWait, why);
                const int others = writes->fetch_add(1) - before;
                if (written && others <= kRounds * (kWriters - 1))
                    continue;
                const auto waited =
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
                const std::string failure = "writer " + key + (asNobody ? " (nobody, in place)" : "") + ", write " +
                                            std::to_string(i + 1) + " of " + std::to_string(kWrites) + ": " +
                                            (written ? "written" : "gave up: " + why.message()) + " after " +
                                            std::to_string(waited.count()) + " ms, while the others wrote " +
                                            std::to_string(others) + " times\n";
                ::write(report[1], failure.data(), failure.size());
                return 1;
            }
            return 0;
        };
        writers.push_back(asNobody ? StartChildAs(kNobody, write) : StartChild(write));
    }
    ::close(report[1]);
    std::string failures;
    char buffer[4096];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
        failures.append(buffer, static_cast<size_t>(n));
    ::close(report[0]);
    for (int w = 0; w < kWriters; ++w)
        EXPECT_EQ(ExitCode(writers[w]), 0) << "writer w" << w;
    EXPECT_EQ(failures, "");
    ::munmap(shared, sizeof(std::atomic<int>));
    std::set<std::string> keys;
    for (int w = 0; w < kWriters; ++w)
        keys.insert("w" + std::to_string(w));
    EXPECT_EQ(KeysOf(file, "S"), keys);
}

// Giving the temporary the old file's mode and attributes can fail for want of a right, which the rewrite in
// place does not need, or for a fault of the disk, which would fail that rewrite as well: only the first
// leads in place; the second fails the write, and the file and its folder stay as they were.
TEST(ProfileUpdate, OnlyARefusedRightSendsAWriteInPlace)
{
    if (kAuditArch == 0)
        GTEST_SKIP() << "no faults made to order on this machine";
    struct {
        const char* name;
        Fault fault;
        bool inPlace;  // else the write fails with the fault's error
    } cases[] = {
        {"an attribute the disk has no room for", {SYS_fsetxattr, Fails(ENOSPC)}, false},
        {"an attribute past the user's quota", {SYS_fsetxattr, Fails(EDQUOT)}, false},
        {"an attribute the disk fails to take", {SYS_fsetxattr, Fails(EIO)}, false},
        {"a mode the disk fails to take", {SYS_fchmod, Fails(EIO)}, false},
        {"an attribute the caller may not set", {SYS_fsetxattr, Fails(EPERM)}, true},
        {"an attribute the security module refuses", {SYS_fsetxattr, Fails(EACCES)}, true},
        {"an attribute the file system does not keep", {SYS_fsetxattr, Fails(EOPNOTSUPP)}, true},
        {"a mode the caller may not give", {SYS_fchmod, Fails(EPERM)}, true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string file = dir.write("f.ini", "[S]\r\nk=1\r\n");
        // The attribute makes the copy set one; a file system without user attributes sets none.
        if (::setxattr(file.c_str(), "user.note", "x", 1, 0) != 0)
            GTEST_SKIP() << "the temporary folder's file system keeps no user attributes";
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        EXPECT_EQ(WriteUnderFaults({c.fault}, file, "2"),
                  c.inPlace ? 0 : static_cast<int>(c.fault.action & SECCOMP_RET_DATA))
            << c.name;
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
        EXPECT_EQ(TempDir::read(file), c.inPlace ? "[S]\r\nk=2\r\n" : "[S]\r\nk=1\r\n") << c.name;
        EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"f.ini"}) << c.name << ": a temporary was left";
    }
}
