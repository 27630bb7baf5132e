// Writes through links in folders that other users may write: a link planted there by another user must
// not lead a writer, root above all, to a file of the planter's choosing.
#include "platform/win/file_links.h"
#include "platform/win/descriptor.h"
#include "platform/win/profile.h"
#include "run_as.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

using namespace win;
namespace fs = std::filesystem;

namespace {

// Ids no account needs to have: the kernel checks them all the same.
constexpr uid_t kUser1 = 61001;
constexpr uid_t kUser2 = 61002;
constexpr gid_t kTeam = 61010;
constexpr uid_t kNobody = 65534;
const RunAsIds kRoot{0, 0, {}};
const RunAsIds kNobodyIds{kNobody, kNobody, {}};

// Plants a link to target at link, as linkOwner's, and gives the folder that holds it its owner, group
// and mode.
void PlantLink(const std::string& target, const std::string& link, uid_t linkOwner, uid_t folderOwner,
               gid_t folderGroup, mode_t folderMode)
{
    fs::create_symlink(target, link);
    ASSERT_EQ(::lchown(link.c_str(), linkOwner, linkOwner), 0);
    const std::string folder = fs::path(link).parent_path().string();
    ASSERT_EQ(::chown(folder.c_str(), folderOwner, folderGroup), 0);
    ASSERT_EQ(::chmod(folder.c_str(), folderMode), 0);
}

}  // namespace

// The writer's own file, 0600 in his own 0700 folder, is reached through a link in another folder. In a
// folder that others besides its owner may write, only the writer's links and the folder owner's are
// followed, along the whole chain; others fail as a refused link and change nothing.
TEST(FileLinks, ALinkPlantedByAnotherUserInASharedFolderIsNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "links of other users and writers who are other users need root";
    struct {
        const char* name;
        uid_t folderOwner;
        gid_t folderGroup;
        mode_t folderMode;  // of the folder that holds the link
        uid_t linkOwner;
        bool dangling;  // the link leads to a file not made yet
        bool chained;   // the writer reaches that link through a link of his own
        RunAsIds writer;
        int why;  // 0: written
    } cases[] = {
        {"nobody's link in a sticky 1777 folder", 0, 0, 01777, kNobody, false, false, kRoot, ELOOP},
        {"nobody's dangling link in a sticky 1777 folder", 0, 0, 01777, kNobody, true, false, kRoot, ELOOP},
        {"nobody's link reached through root's own link", 0, 0, 01777, kNobody, false, true, kRoot, ELOOP},
        {"another user's link in a 0777 folder", kUser1, kUser1, 0777, kUser2, false, false, kRoot, ELOOP},
        {"a member's link in a group-writable team folder", kUser1, kTeam, 02775, kUser2, true, false, kRoot, ELOOP},
        {"another user's link, followed by nobody", 0, 0, 01777, kUser1, false, false, kNobodyIds, ELOOP},
        {"root's own link in a sticky 1777 folder", 0, 0, 01777, 0, false, true, kRoot, 0},
        {"the folder owner's link in his team folder", kUser1, kTeam, 02775, kUser1, true, false, kRoot, 0},
        {"nobody's link in his own folder", kNobody, kNobody, 0755, kNobody, false, false, kRoot, 0},
        {"nobody's own link in a sticky 1777 folder", 0, 0, 01777, kNobody, true, false, kNobodyIds, 0},
        {"the folder owner's link, followed by nobody", 0, 0, 01777, 0, false, false, kNobodyIds, 0},
    };
    TempDir top;
    ASSERT_EQ(::chmod(top.path().c_str(), 0755), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = top.file(std::to_string(&c - cases));
        const std::string safe = base + "/safe";
        const std::string shared = base + "/shared";
        fs::create_directories(safe);
        fs::create_directories(shared);
        ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
        const std::string target = safe + "/own.ini";
        if (!c.dangling) {
            top.write(std::to_string(&c - cases) + "/safe/own.ini", "[S]\r\nk=1\r\n");
            ASSERT_EQ(::chown(target.c_str(), c.writer.uid, c.writer.gid), 0);
            ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
        }
        ASSERT_EQ(::chown(safe.c_str(), c.writer.uid, c.writer.gid), 0);
        ASSERT_EQ(::chmod(safe.c_str(), 0700), 0);
        const std::string link = shared + "/link.ini";
        ASSERT_NO_FATAL_FAILURE(PlantLink(target, link, c.linkOwner, c.folderOwner, c.folderGroup, c.folderMode));
        std::string written = link;
        if (c.chained) {
            written = base + "/mine.ini";
            fs::create_symlink(link, written);
            ASSERT_EQ(::lchown(written.c_str(), c.writer.uid, c.writer.gid), 0);
        }

        const int why = RunAs(c.writer, [&] {
            std::error_code error;
            return WritePrivateProfileString("S", "k", "2", written, FileUpdate::DefaultDeadline(), error)
                       ? 0
                       : error.value();
        });
        EXPECT_EQ(why, c.why);
        EXPECT_TRUE(fs::is_symlink(link));
        if (c.why != 0 && c.dangling)
            EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
        else
            EXPECT_EQ(TempDir::read(target), c.why != 0 ? "[S]\r\nk=1\r\n" : "[S]\r\nk=2\r\n");
    }
}

// A link as a folder of the path is held to the same rule: in a folder that others besides its owner may
// write, one planted by another user leads no writer into a folder of the planter's choosing (his own, where
// he may lay further links, or the writer's private one): the write fails as a refused link, with nothing
// written or made, through either write. Links in folders only their owner may write are followed.
TEST(FileLinks, AFolderLinkPlantedByAnotherUserInASharedFolderIsNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "links of other users and writers who are other users need root";
    const RunAsIds kMember1{kUser1, kUser1, {kTeam}};
    const RunAsIds kMember2{kUser2, kUser2, {kTeam}};
    struct {
        const char* name;
        uid_t folderOwner;
        gid_t folderGroup;
        mode_t folderMode;  // of the folder that holds the folder link
        uid_t linkOwner;
        bool chained;  // the writer reaches that link through a link of his own
        RunAsIds writer;
        int why;  // 0: written
    } cases[] = {
        {"nobody's folder link in a sticky 1777 folder", 0, 0, 01777, kNobody, false, kRoot, ELOOP},
        {"nobody's folder link reached through root's own link", 0, 0, 01777, kNobody, true, kRoot, ELOOP},
        {"nobody's folder link in another user's 0777 folder", kUser1, kUser1, 0777, kNobody, false, kRoot, ELOOP},
        {"a member's folder link in a team's 02775 folder", kUser1, kTeam, 02775, kUser2, false, kRoot, ELOOP},
        {"a member's folder link, written by a colleague", 0, kTeam, 02775, kUser2, false, kMember1, ELOOP},
        {"root's own folder link in a sticky 1777 folder", 0, 0, 01777, 0, false, kRoot, 0},
        {"the folder owner's folder link in his 0777 folder", kUser1, kUser1, 0777, kUser1, false, kRoot, 0},
        {"the folder owner's link in his team folder, written by a member", kUser1, kTeam, 02775, kUser1, false,
         kMember2, 0},
        {"nobody's folder link in his own 0755 folder", kNobody, kNobody, 0755, kNobody, false, kRoot, 0},
        {"nobody's own folder link in a sticky 1777 folder", 0, 0, 01777, kNobody, true, kNobodyIds, 0},
    };
    const char* const kOld = "[S]\r\nk=1\r\n";
    TempDir top;
    ASSERT_EQ(::chmod(top.path().c_str(), 0755), 0);
    for (const auto& c : cases) {
        const std::string base = top.file(std::to_string(&c - cases));
        const std::string safe = base + "/safe";
        const std::string shared = base + "/shared";
        fs::create_directories(safe);
        fs::create_directories(shared);
        ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
        ASSERT_EQ(::chown(safe.c_str(), c.writer.uid, c.writer.gid), 0);
        ASSERT_EQ(::chmod(safe.c_str(), 0700), 0);
        const std::string link = shared + "/dir";
        ASSERT_NO_FATAL_FAILURE(PlantLink("../safe", link, c.linkOwner, c.folderOwner, c.folderGroup, c.folderMode));
        std::string folder = link;
        if (c.chained) {
            folder = base + "/mine";
            fs::create_symlink(link, folder);
            ASSERT_EQ(::lchown(folder.c_str(), c.writer.uid, c.writer.gid), 0);
        }
        for (const bool noLink : {false, true})
            for (const char* file : {"own.ini", "new.ini"}) {
                SCOPED_TRACE(std::string(c.name) + ", " + file + (noLink ? ", no-link write" : ""));
                const std::string target = safe + "/" + file;
                for (const auto& entry : fs::directory_iterator(safe))
                    fs::remove(entry.path());
                if (file == std::string("own.ini")) {
                    top.write(std::to_string(&c - cases) + "/safe/own.ini", kOld);
                    ASSERT_EQ(::chown(target.c_str(), c.writer.uid, c.writer.gid), 0);
                    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
                }
                const bool existed = fs::exists(target);

                const int why = RunAs(c.writer, [&] {
                    std::error_code error;
                    const std::string written = folder + "/" + file;
                    const FileUpdate::Deadline deadline = FileUpdate::DefaultDeadline();
                    return (noLink ? WritePrivateProfileStringNoLink("S", "k", "2", written, deadline, error)
                                   : WritePrivateProfileString("S", "k", "2", written, deadline, error))
                               ? 0
                               : error.value();
                });
                EXPECT_EQ(why, c.why);
                EXPECT_TRUE(fs::is_symlink(link));
                if (c.why == 0) {
                    EXPECT_EQ(TempDir::read(target), "[S]\r\nk=2\r\n");
                } else if (existed) {
                    EXPECT_EQ(TempDir::read(target), kOld);
                }
                std::vector<std::string> names;
                for (const auto& entry : fs::directory_iterator(safe))
                    names.push_back(entry.path().filename().string());
                EXPECT_EQ(names, c.why == 0 || existed ? std::vector<std::string>{file} : std::vector<std::string>{})
                    << "the private folder holds what was written and nothing else";
            }
    }
}

// A folder is opened as the system's open would open it: a path that names no folder fails with its cause.
TEST(FileLinks, OpenFolderOpensOnlyTheFolderThePathNames)
{
    TempDir top;
    const std::string file = top.write("f.ini", "");
    struct {
        const char* name;
        std::string path;
        int why;  // 0: the folder opened
    } cases[] = {
        {"the folder", top.path(), 0},
        {"an empty path", "", ENOENT},
        {"a folder that does not exist", top.file("missing"), ENOENT},
        {"a file", file, ENOTDIR},
    };
    struct stat folder {};
    ASSERT_EQ(::stat(top.path().c_str(), &folder), 0);
    for (const auto& c : cases) {
        errno = 0;
        const Descriptor fd(OpenFolder(c.path));
        EXPECT_EQ(fd.get() < 0 ? errno : 0, c.why) << c.name;
        struct stat st {};
        if (fd.get() >= 0) {
            ASSERT_EQ(::fstat(fd.get(), &st), 0) << c.name;
            EXPECT_EQ(st.st_ino, folder.st_ino) << c.name;
        }
    }
}
