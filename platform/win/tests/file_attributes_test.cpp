// What a write keeps of a file besides its content: its ACL and other extended attributes, the rights
// they give real users, and the owner of a file made where root may not give it away.
#include "child_guard.h"
#include "platform/win/profile.h"
#include "run_as.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace win;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kUser1 = 61001;
constexpr uid_t kNobody = 65534;
const RunAsIds kRoot{0, 0, {}};
const RunAsIds kNobodyIds{kNobody, kNobody, {}};

std::string Quote(const std::string& text)
{
    return "'" + text + "'";
}

// What a command printed; the test fails when it did not succeed.
std::string Output(const std::string& command)
{
    std::string text;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, n);
        EXPECT_EQ(::pclose(pipe), 0) << command;
    } else {
        ADD_FAILURE() << command;
    }
    return text;
}

// The extended attributes besides the ACL, which getfacl shows.
std::map<std::string, std::string> OtherAttributes(const std::string& path)
{
    std::string names(65536, '\0');
    const ssize_t n = ::llistxattr(path.c_str(), names.data(), names.size());
    std::map<std::string, std::string> attributes;
    for (size_t start = 0; n > 0 && start < static_cast<size_t>(n); start += std::strlen(&names[start]) + 1) {
        const std::string name = &names[start];
        if (name == "system.posix_acl_access")
            continue;
        std::string value(65536, '\0');
        const ssize_t size = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        value.resize(size < 0 ? 0 : static_cast<size_t>(size));
        attributes[name] = value;
    }
    return attributes;
}

// What nobody and a member of group root may do with the file, tried as those users.
std::string Rights(const std::string& path)
{
    const std::pair<const char*, RunAsIds> users[] = {{"nobody", kNobodyIds}, {"group root", {kUser1, 0, {0}}}};
    std::string rights;
    for (const auto& [who, ids] : users) {
        const int may = RunAs(ids, [&] {
            const int read = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            const int write = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            return (read >= 0 ? 1 : 0) | (write >= 0 ? 2 : 0);
        });
        rights += std::string(who) + ":" + (may & 1 ? "r" : "-") + (may & 2 ? "w" : "-") + " ";
    }
    return rights;
}

}  // namespace

// A write keeps the ACL, every other extended attribute, the mode and so each user's rights. Where the
// new file can carry them all, it replaces the old one by rename; where not, the file is rewritten in place.
TEST(FileAttributes, AWriteKeepsTheAclAndAttributesOfAFileAndEveryonesRights)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the rights are tried as other users, which only root can be";
    struct {
        const char* name;
        uid_t owner;  // of the file and of its folder, 0755
        mode_t mode;
        const char* acl;            // setfacl -m on the file
        const char* folderDefault;  // setfacl -d -m on the folder, after the file is made
        std::vector<std::pair<std::string, std::string>> attributes;
        RunAsIds writer;
        bool renamed;
    } cases[] = {
        {"root's file with an ACL entry giving nobody rw, and a note",
         0,
         0644,
         "u:nobody:rw",
         nullptr,
         {{"user.note", "főkönyv"}},
         kRoot,
         true},
        {"nobody's file with an ACL entry for a team, written by nobody",
         kNobody,
         0640,
         "g:61010:rw",
         nullptr,
         {},
         kNobodyIds,
         true},
        {"root's file without an ACL in a folder with a default ACL",
         0,
         0644,
         nullptr,
         "u:nobody:rwx",
         {},
         kRoot,
         true},
        {"nobody's file with an attribute only root may set, written by nobody",
         kNobody,
         0644,
         nullptr,
         nullptr,
         {{"security.trazo", "1"}, {"user.note", "x"}},
         kNobodyIds,
         false},
    };
    TempDir top;
    ASSERT_EQ(::chmod(top.path().c_str(), 0755), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = top.file(std::to_string(&c - cases));
        const std::string file = top.write(std::to_string(&c - cases) + "/f.ini", "[S]\r\nk=1\r\n");
        ASSERT_EQ(::chown(file.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        ASSERT_EQ(::chown(folder.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        if (c.acl) {
            ASSERT_EQ(std::system(("setfacl -m " + std::string(c.acl) + " " + Quote(file)).c_str()), 0);
        }
        if (c.folderDefault) {
            ASSERT_EQ(std::system(("setfacl -d -m " + std::string(c.folderDefault) + " " + Quote(folder)).c_str()), 0);
        }
        for (const auto& [name, value] : c.attributes)
            ASSERT_EQ(::setxattr(file.c_str(), name.c_str(), value.data(), value.size(), 0), 0) << name;
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        const std::string acl = Output("getfacl -cp " + Quote(file));
        const std::map<std::string, std::string> attributes = OtherAttributes(file);
        const std::string rights = Rights(file);

        EXPECT_EQ(RunAs(c.writer, [&] { return WritePrivateProfileString("S", "k", "2", file) ? 0 : 1; }), 0);

        EXPECT_EQ(TempDir::read(file), "[S]\r\nk=2\r\n");
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino != before.st_ino, c.renamed);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
        EXPECT_EQ(Output("getfacl -cp " + Quote(file)), acl);
        EXPECT_EQ(OtherAttributes(file), attributes);
        EXPECT_EQ(Rights(file), rights);
    }
}

// Root that may not change owners (a share that maps root to nobody, or a service without CAP_CHOWN)
// still makes a new file in a user's folder: it stays as it was made.
TEST(FileAttributes, ANewFileIsKeptAsMadeWhereRootMayNotGiveItAway)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root gives new files to the folder's owner";
    TempDir top;
    ASSERT_EQ(::chmod(top.path().c_str(), 0755), 0);
    const std::string folder = top.file("user");
    fs::create_directories(folder);
    ASSERT_EQ(::chown(folder.c_str(), kUser1, kUser1), 0);
    const std::string file = folder + "/trazo.ini";

    const int written = RunAs(kRoot, [&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        if (::syscall(SYS_capget, &header, data) != 0)
            return 2;
        data[0].effective &= ~(1u << CAP_CHOWN);
        data[0].permitted &= ~(1u << CAP_CHOWN);
        if (::syscall(SYS_capset, &header, data) != 0 || ::chown(folder.c_str(), 0, 0) == 0)
            return 3;
        return WritePrivateProfileString("S", "k", "1", file) ? 0 : 1;
    });
    EXPECT_EQ(written, 0);
    EXPECT_EQ(TempDir::read(file), "[S]\r\nk=1\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
}

// A link in place of the file that a rename replaces (an archive's name taken by someone else's link)
// lends the replacement nothing of the file it points at: the rename puts a new file in the link's place.
TEST(FileAttributes, AReplacementTakesNothingFromWhereALinkInItsPlacePoints)
{
    TempDir dir;
    const std::string target = dir.write("elsewhere", "someone's");
    ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
    // Some file systems take no user attributes; the owner and mode still tell.
    const bool planted = ::setxattr(target.c_str(), "user.planted", "1", 1, 0) == 0;
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(target.c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::symlink(target.c_str(), dir.file("a.zip").c_str()), 0);
    const int folder = ::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const int fd = ::openat(folder, "a.zip.new", O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);

    EXPECT_TRUE(PrepareReplacement(fd, folder, "a.zip"));
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 07777, NewFileMode());
    if (planted) {
        EXPECT_LT(::fgetxattr(fd, "user.planted", nullptr, 0), 0);
    }
    ::close(fd);
    ::close(folder);
}

// A value that another program changes while it is copied (a size asked for first, then the bytes) is
// copied as the file held it at one moment: a value that was empty at the first ask and has grown since is
// not copied as that many zero bytes.
TEST(FileAttributes, AValueChangedDuringTheCopyIsCopiedAsItWas)
{
    TempDir dir;
    const std::string file = dir.write("f.ini", "[S]\r\nk=1\r\n");
    const std::string full = "abcdef";
    if (::setxattr(file.c_str(), "user.x", "", 0, 0) != 0)
        GTEST_SKIP() << "the temporary folder's file system keeps no user attributes";
    ChildGuard flipper(::fork());
    if (flipper.pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        while (fd >= 0 && ::fsetxattr(fd, "user.x", "", 0, 0) == 0 &&
               ::fsetxattr(fd, "user.x", full.data(), full.size(), 0) == 0) {
        }
        ::_exit(1);
    }
    ASSERT_GT(flipper.pid, 0);
    const int folder = ::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    // On the code that copied zeros, one copy in a few hundred did; a bound in time keeps a slow disk's
    // syncs from making the test long.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int copies = 0;
    for (; copies < 2000 && std::chrono::steady_clock::now() < end; ++copies) {
        const int fd = ::openat(folder, "f.ini.new", O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(PrepareReplacement(fd, folder, "f.ini")) << "copy " << copies;
        std::string value(64, '\0');
        const ssize_t n = ::fgetxattr(fd, "user.x", value.data(), value.size());
        ::close(fd);
        ASSERT_GE(n, 0) << "copy " << copies;
        value.resize(static_cast<size_t>(n));
        ASSERT_TRUE(value.empty() || value == full) << "copy " << copies << " got " << n << " bytes unlike the file's";
    }
    ASSERT_TRUE(flipper.End(std::chrono::milliseconds(0)) == std::nullopt) << "the program changing the value stopped";
    ::close(folder);
}
