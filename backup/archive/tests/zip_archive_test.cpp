#include "backup/archive/zip_archive.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#include "backup/archive/tests/zip_fixture.h"

namespace {

// As root the tests give files to this user.
constexpr uid_t kNobody = 65534;

std::string RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen());
    return s;
}

std::string Text(size_t n)
{
    static const char* words[] = {"főkönyv ", "számla ", "egyenleg ", "1234 ", "tartozik ", "követel ", "\n"};
    std::mt19937 gen(7);
    std::string s;
    while (s.size() < n)
        s += words[gen() % 7];
    s.resize(n);
    return s;
}

std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

void SetModified(const fs::path& path, std::time_t when)
{
    timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The members as the unzip tool lists them, in archive order.
std::vector<std::string> MemberNames(const fs::path& archive)
{
    ShellResult r = Shell("unzip -Z1 " + Quote(archive));
    std::vector<std::string> names;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);)
        names.push_back(line);
    return names;
}

// The line of `unzip -Z -T` for one member: permissions, version, system, size, kind, method,
// date-time, name.
std::vector<std::string> MemberInfo(const fs::path& archive, const std::string& name)
{
    ShellResult r = Shell("unzip -Z -T " + Quote(archive) + " " + Quote(name));
    std::istringstream fields(r.output);
    std::vector<std::string> result;
    for (std::string field; fields >> field;)
        result.push_back(field);
    return result;
}

TEST_F(ZipArchive, PacksEveryFileByteForByteUnderItsRelativeName)
{
    // Sizes around the 1000-byte copy buffer, an empty file, data that does not compress and data
    // that does.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"fokonyv/fokonyv.dbd", RandomBytes(1000, 1)},    {"fokonyv/fokonyv.d01", ""},
        {"fokonyv/fokonyv.d02", RandomBytes(999, 2)},     {"fokonyv/fokonyv.k01", RandomBytes(1001, 3)},
        {"fokonyv/fokonyv.d03", RandomBytes(3 << 20, 4)}, {"fokonyv/alap/szoveg.txt", Text(2 << 20)},
    };
    ZLib zip;
    for (const auto& [name, data] : files) {
        WriteFile(db / name, data);
        zip.AddFile((db / name).string());
    }
    SetModified(db / "fokonyv/fokonyv.dbd", LocalTime(2010, 4, 14, 13, 45, 59));
    zip.baseDir = db.string();
    zip.target = (save / "0000-001-03-002-100414.zip").string();

    ASSERT_TRUE(zip.Zip());

    ShellResult test = Shell("unzip -t " + Quote(zip.target));
    EXPECT_EQ(test.status, 0) << test.output;
    std::vector<std::string> expectedNames;
    for (const auto& [name, data] : files) {
        expectedNames.push_back(name);
        ShellResult member = Shell("unzip -p " + Quote(zip.target) + " " + Quote(name));
        EXPECT_TRUE(member.output == data) << name;
        EXPECT_EQ(MemberInfo(zip.target, name).at(5), "defN") << name;
    }
    EXPECT_EQ(MemberNames(zip.target), expectedNames);
    // The file's local time, seconds rounded down to even as DOS keeps them.
    EXPECT_EQ(MemberInfo(zip.target, "fokonyv/fokonyv.dbd").at(6), "20100414.134558");
    EXPECT_LT(fs::file_size(zip.target), (3u << 20) + (1u << 20));

    // Nothing but the archive, with the permissions of a newly created file.
    EXPECT_EQ(SaveFolder(), std::vector<std::string>{"0000-001-03-002-100414.zip"});
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(fs::status(zip.target).permissions(), static_cast<fs::perms>(0666 & ~mask));
}

TEST_F(ZipArchive, EmptyListGivesEmptyArchive)
{
    ZLib zip;
    zip.baseDir = db.string();
    zip.target = (save / "ures.zip").string();
    ASSERT_TRUE(zip.Zip());
    // Only the end-of-central-directory record, counting no members.
    const std::string bytes = ReadFile(zip.target);
    ASSERT_EQ(bytes.size(), 22u);
    EXPECT_EQ(bytes.substr(0, 4), "PK\x05\x06");
    EXPECT_EQ(bytes.substr(8, 4), std::string(4, '\0'));
}

TEST_F(ZipArchive, MemberNamesStayBelowTheBaseFolder)
{
    WriteFile(db / "fokonyv/fokonyv.dbd", "adat");
    WriteFile(root / "kint.txt", "kint");
    // On Windows this name climbs two folders up.
    WriteFile(db / "fokonyv/..\\..\\kint.txt", "kint");
    struct Case {
        std::string baseDir;  // below the test folder
        std::string path;     // below the test folder
        std::string name;     // empty: refused
    };
    const Case cases[] = {
        {"db", "db/fokonyv/fokonyv.dbd", "fokonyv/fokonyv.dbd"},
        {"db/", "db/fokonyv/fokonyv.dbd", "fokonyv/fokonyv.dbd"},
        {"db", "db//fokonyv/./fokonyv.dbd", "fokonyv/fokonyv.dbd"},
        {"db/fokonyv", "db/fokonyv/fokonyv.dbd", "fokonyv.dbd"},
        {"db", "db/fokonyv/../../kint.txt", ""},
        {"db", "db/fokonyv/..\\..\\kint.txt", ""},
        {"db", "kint.txt", ""},
        {"db/fokonyv/fokonyv.dbd", "db/fokonyv/fokonyv.dbd", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baseDir + " | " + c.path);
        ZLib zip;
        zip.baseDir = (root / c.baseDir).string();
        zip.AddFile(root.string() + "/" + c.path);
        zip.target = (save / "a.zip").string();
        fs::remove(zip.target);
        EXPECT_EQ(zip.Zip(), !c.name.empty());
        if (c.name.empty()) {
            EXPECT_TRUE(SaveFolder().empty());
        } else {
            EXPECT_EQ(MemberNames(zip.target), std::vector<std::string>{c.name});
            EXPECT_EQ(Shell("unzip -t " + Quote(zip.target)).status, 0);
        }
    }
}

TEST_F(ZipArchive, FailedSaveLeavesNoFileAndKeepsTheEarlierArchive)
{
    WriteFile(db / "fokonyv/fokonyv.dbd", RandomBytes(5000, 5));
    WriteFile(db / "fokonyv/fokonyv.d01", Text(100000));
    fs::create_directories(db / "fokonyv/mappa");
    WriteFile(root / "kint.txt", "kint");
    const std::string target = (save / "0000-001-03-002-100414.zip").string();
    const auto makeZip = [&](const std::string& extra) {
        ZLib zip;
        zip.baseDir = db.string();
        zip.target = target;
        zip.AddFile((db / "fokonyv/fokonyv.dbd").string());
        if (!extra.empty())
            zip.AddFile(extra);
        zip.AddFile((db / "fokonyv/fokonyv.d01").string());
        return zip;
    };
    const std::string failures[] = {
        (db / "fokonyv/nincs.k01").string(),  // missing
        (db / "fokonyv/mappa").string(),      // a folder: opens, but reading fails
        (root / "kint.txt").string(),         // outside the base folder
    };
    unsigned seed = 5;
    for (const std::string& failure : failures) {
        SCOPED_TRACE(failure);
        fs::remove(target);
        ZLib failing = makeZip(failure);
        EXPECT_FALSE(failing.Zip());
        EXPECT_EQ(failing.failedFile, failure);
        EXPECT_TRUE(SaveFolder().empty());

        // The day's good archive, then a second save of the same day that fails.
        ASSERT_TRUE(makeZip("").Zip());
        fs::permissions(target, static_cast<fs::perms>(0640));
        // As root the archive can belong to another user, who must still own the next one.
        const bool asRoot = ::geteuid() == 0;
        ASSERT_TRUE(!asRoot || ::chown(target.c_str(), kNobody, kNobody) == 0);
        const std::string good = ReadFile(target);
        EXPECT_FALSE(makeZip(failure).Zip());
        EXPECT_TRUE(ReadFile(target) == good);
        EXPECT_EQ(SaveFolder(), std::vector<std::string>{"0000-001-03-002-100414.zip"});

        // A good second save replaces it and keeps its permissions.
        WriteFile(db / "fokonyv/fokonyv.dbd", RandomBytes(5000, ++seed));
        ASSERT_TRUE(makeZip("").Zip());
        EXPECT_FALSE(ReadFile(target) == good);
        EXPECT_EQ(fs::status(target).permissions(), static_cast<fs::perms>(0640));
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        if (asRoot) {
            EXPECT_EQ(st.st_uid, kNobody);
        }
    }
}

// A second save of the day replaces the archive with one that carries its ACL and other extended
// attributes: whom the ACL let read or write the backup may still do so, and no one else.
TEST_F(ZipArchive, ASecondSaveKeepsTheAclAndAttributesOfTheArchive)
{
    WriteFile(db / "fokonyv/fokonyv.dbd", RandomBytes(5000, 11));
    ZLib zip;
    zip.baseDir = db.string();
    zip.target = (save / "0000-001-03-002-100414.zip").string();
    zip.AddFile((db / "fokonyv/fokonyv.dbd").string());
    ASSERT_TRUE(zip.Zip());
    fs::permissions(zip.target, static_cast<fs::perms>(0640));
    ASSERT_EQ(Shell("setfacl -m u:nobody:rw " + Quote(zip.target)).status, 0);
    const std::string note = "napi mentés";
    ASSERT_EQ(::setxattr(zip.target.c_str(), "user.note", note.data(), note.size(), 0), 0);
    const ShellResult acl = Shell("getfacl -cp " + Quote(zip.target));
    ASSERT_EQ(acl.status, 0);
    const auto mode = fs::status(zip.target).permissions();

    WriteFile(db / "fokonyv/fokonyv.dbd", RandomBytes(5000, 12));
    const std::string first = ReadFile(zip.target);
    ASSERT_TRUE(zip.Zip());
    EXPECT_FALSE(ReadFile(zip.target) == first);
    EXPECT_EQ(Shell("getfacl -cp " + Quote(zip.target)).output, acl.output);
    EXPECT_EQ(fs::status(zip.target).permissions(), mode);
    char value[64] = {};
    const ssize_t size = ::getxattr(zip.target.c_str(), "user.note", value, sizeof value);
    EXPECT_EQ(std::string(value, size > 0 ? static_cast<size_t>(size) : 0), note);
}

TEST_F(ZipArchive, FileChangedWhileReadFailsAndKeepsTheEarlierArchive)
{
    const fs::path file = db / "fokonyv/fokonyv.d01";
    const std::string original = RandomBytes(300000, 9);
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"truncated", [&] { fs::resize_file(file, 100000); }},
        {"grown", [&] { std::ofstream(file, std::ios::binary | std::ios::app) << RandomBytes(5000, 10); }},
        {"rewritten in place",
         [&] {
             std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
             out << "uj tartalom";
         }},
    };
    const std::string target = (save / "0000-001-03-002-100414.zip").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(file, original);
        SetModified(file, LocalTime(2010, 4, 14, 8, 0, 0));
        ZLib zip;
        zip.baseDir = db.string();
        zip.target = target;
        zip.AddFile(file.string());
        ASSERT_TRUE(zip.Zip());
        const std::string good = ReadFile(target);

        // Changed once its first block is read; the change gets the time of the change.
        bool changed = false;
        zip.OnRead = [&](const std::string& path, std::uint64_t) {
            if (!changed && path == file.string()) {
                changed = true;
                c.change();
            }
        };
        EXPECT_FALSE(zip.Zip());
        EXPECT_TRUE(changed);
        EXPECT_TRUE(ReadFile(target) == good);
        EXPECT_EQ(SaveFolder(), std::vector<std::string>{"0000-001-03-002-100414.zip"});
    }
}

// Another process puts a new version of the database in place as the database writer does: each file
// written under a temporary name and renamed over the old one, the dictionary (the first) last. Returns
// once that process has finished.
void PutNewVersionInPlace(const std::vector<fs::path>& files, unsigned seed)
{
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        for (size_t i = 1; i <= files.size(); ++i) {
            const fs::path& file = files[i % files.size()];
            const fs::path temporary = file.string() + ".uj";
            WriteFile(temporary, RandomBytes(20000, seed + static_cast<unsigned>(i)));
            if (::rename(temporary.c_str(), file.c_str()) != 0)
                ::_exit(1);
        }
        ::_exit(0);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(ZipArchive, FileChangedAfterItWasPackedFailsAndKeepsTheEarlierArchive)
{
    const std::vector<fs::path> files = {db / "fokonyv/fokonyv.dbd", db / "fokonyv/fokonyv.d01",
                                         db / "fokonyv/fokonyv.k01"};
    struct Case {
        const char* what;
        std::function<void()> change;  // run once the last file's first block is read
        fs::path blamed;
    };
    const Case cases[] = {
        {"a new version renamed in by another process", [&] { PutNewVersionInPlace(files, 30); }, files[0]},
        // Its open descriptor still reads the old file to its end, unchanged.
        {"the file being read renamed over",
         [&] {
             WriteFile(files[2].string() + ".uj", RandomBytes(20000, 40));
             fs::rename(files[2].string() + ".uj", files[2]);
         },
         files[2]},
        {"a packed file rewritten in place",
         [&] {
             std::fstream out(files[1], std::ios::in | std::ios::out | std::ios::binary);
             out << "uj tartalom";
         },
         files[1]},
    };
    const std::string target = (save / "0000-001-03-002-100414.zip").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unsigned seed = 20;
        for (const fs::path& file : files) {
            WriteFile(file, RandomBytes(20000, ++seed));
            // Any write from now on gives the file a new time.
            SetModified(file, LocalTime(2010, 4, 14, 8, 0, 0));
        }
        ZLib zip;
        zip.baseDir = db.string();
        zip.target = target;
        for (const fs::path& file : files)
            zip.AddFile(file.string());
        ASSERT_TRUE(zip.Zip());
        EXPECT_TRUE(zip.failedFile.empty());
        const std::string good = ReadFile(target);

        bool changed = false;
        zip.OnRead = [&](const std::string& path, std::uint64_t) {
            if (!changed && path == files.back().string()) {
                changed = true;
                c.change();
            }
        };
        EXPECT_FALSE(zip.Zip());
        EXPECT_TRUE(changed);
        EXPECT_EQ(zip.failedFile, c.blamed.string());
        EXPECT_TRUE(ReadFile(target) == good);
        EXPECT_EQ(SaveFolder(), std::vector<std::string>{"0000-001-03-002-100414.zip"});
    }
}

TEST_F(ZipArchive, FileThatIsNotRegularFailsWithoutBlocking)
{
    WriteFile(db / "fokonyv/fokonyv.dbd", "adat");
    ASSERT_EQ(::mkfifo((db / "fokonyv/fokonyv.k01").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", (db / "fokonyv/fokonyv.k02").c_str()), 0);
    // A blocked open or an endless read ends the test run here instead of hanging it.
    ::alarm(20);
    for (const char* name : {"fokonyv/fokonyv.k01", "fokonyv/fokonyv.k02"}) {
        SCOPED_TRACE(name);
        ZLib zip;
        zip.baseDir = db.string();
        zip.AddFile((db / "fokonyv/fokonyv.dbd").string());
        zip.AddFile((db / name).string());
        zip.target = (save / "a.zip").string();
        EXPECT_FALSE(zip.Zip());
        EXPECT_TRUE(SaveFolder().empty());
    }
    ::alarm(0);
}

// A child process that packs `file` into `target` and stops after its first block: it writes one byte
// into `ready` and waits for one byte on `go` before it goes on.
pid_t StartPausedSave(const fs::path& base, const fs::path& file, const std::string& target, int ready, int go)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    ZLib zip;
    zip.baseDir = base.string();
    zip.target = target;
    zip.AddFile(file.string());
    bool paused = false;
    zip.OnRead = [&](const std::string&, std::uint64_t) {
        if (paused)
            return;
        paused = true;
        char byte = 1;
        if (::write(ready, &byte, 1) != 1 || ::read(go, &byte, 1) != 1)
            ::_exit(3);
    };
    ::_exit(zip.Zip() ? 0 : 1);
}

TEST_F(ZipArchive, KilledSavesLeaveNoTemporaryFileAndRunningSavesKeepTheirs)
{
    const fs::path file = db / "fokonyv/fokonyv.d01";
    WriteFile(file, RandomBytes(200000, 11));
    const std::string target = (save / "0000-001-03-002-100414.zip").string();
    // Someone else's archive and files that only look like ours stay.
    WriteFile(save / "0000-001-03-002-100414.zip.old", "x");
    WriteFile(save / "0000-001-03-003-100414.zip.ABCDEF", "x");
    const auto temporaries = [&] {
        const std::string prefix = "." + fs::path(target).filename().string() + ".~";
        std::vector<std::string> names;
        for (const std::string& name : SaveFolder())
            if (name.size() == prefix.size() + 6 && name.rfind(prefix, 0) == 0)
                names.push_back(name);
        return names;
    };
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    char byte = 0;

    // Two saves killed in the middle of their archives; the second removed what the first left.
    for (int i = 0; i < 2; ++i) {
        const pid_t killed = StartPausedSave(db, file, target, ready[1], go[0]);
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::kill(killed, SIGKILL);
        int status = 0;
        ::waitpid(killed, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_EQ(temporaries().size(), 1u);
    }
    const std::vector<std::string> stale = temporaries();

    // A save that is still running keeps its temporary file while ours removes the killed one.
    const pid_t running = StartPausedSave(db, file, target, ready[1], go[0]);
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    std::vector<std::string> runningTemporary;
    for (const std::string& name : temporaries())
        if (name != stale[0])
            runningTemporary.push_back(name);
    ASSERT_EQ(runningTemporary.size(), 1u);
    ZLib zip;
    zip.baseDir = db.string();
    zip.target = target;
    zip.AddFile(file.string());
    ASSERT_TRUE(zip.Zip());
    EXPECT_EQ(temporaries(), runningTemporary);

    // The running save finishes its archive.
    ASSERT_EQ(::write(go[1], &byte, 1), 1);
    int status = 0;
    ::waitpid(running, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(temporaries().empty());
    EXPECT_EQ(SaveFolder(), (std::vector<std::string>{"0000-001-03-002-100414.zip", "0000-001-03-002-100414.zip.old",
                                                      "0000-001-03-003-100414.zip.ABCDEF"}));
    EXPECT_EQ(Shell("unzip -t " + Quote(target)).status, 0);
    for (int fd : {ready[0], ready[1], go[0], go[1]})
        ::close(fd);
}

// What a name holds: a link's target, a folder's files, a file's owner and bytes.
std::string Snapshot(const fs::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return "missing";
    if (S_ISLNK(st.st_mode))
        return "link to " + fs::read_symlink(path).string();
    if (S_ISDIR(st.st_mode)) {
        std::string files = "folder";
        for (const auto& entry : fs::directory_iterator(path))
            files += " " + entry.path().filename().string() + ": " + Snapshot(entry.path());
        return files;
    }
    return "file of " + std::to_string(st.st_uid) + ": " + ReadFile(path);
}

// Another process that holds an exclusive lock on a file, as a running save does on its temporary file.
class LockHolder {
public:
    explicit LockHolder(const fs::path& file)
    {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(release_) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(file.c_str(), O_RDONLY);
            char byte = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 1 : 0;
            if (::write(ready[1], &byte, 1) != 1 || ::read(release_[0], &byte, 1) != 1)
                ::_exit(3);
            ::_exit(0);
        }
        char byte = 0;
        locked_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1 && byte == 1;
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~LockHolder()
    {
        char byte = 0;
        if (pid_ > 0 && ::write(release_[1], &byte, 1) == 1)
            ::waitpid(pid_, nullptr, 0);
        ::close(release_[0]);
        ::close(release_[1]);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool Locked() const { return locked_; }

private:
    int release_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool locked_ = false;
};

TEST_F(ZipArchive, SaveRemovesOnlyWhatKilledSavesLeftAndNeverAUsersFile)
{
    WriteFile(db / "fokonyv/fokonyv.dbd", RandomBytes(5000, 12));
    WriteFile(root / "sajat.txt", "a felhasznalo sajat fajlja");
    std::optional<LockHolder> lock;
    struct LookAlike {
        std::string name;
        std::function<void(const fs::path&)> make;
        bool stays;
    };
    std::vector<LookAlike> lookAlikes = {
        // The user's own files, named after the archive.
        {"arch.zip.backup", [](const fs::path& p) { WriteFile(p, RandomBytes(3000, 13)); }, true},
        {"arch.zip.2024q4", [](const fs::path& p) { WriteFile(p, "negyedeves mentes"); }, true},
        {"arch.zip.old123", [](const fs::path& p) { WriteFile(p, ""); }, true},
        // Named as a temporary archive, but no killed save of ours left them.
        {".arch.zip.~LINK01", [&](const fs::path& p) { fs::create_symlink(root / "sajat.txt", p); }, true},
        {".arch.zip.~FOLDER", [](const fs::path& p) { WriteFile(p / "benne.txt", "benne"); }, true},
        {".arch.zip.~LOCKED",
         [&](const fs::path& p) {
             WriteFile(p, "egy futo mentes");
             lock.emplace(p);
             ASSERT_TRUE(lock->Locked());
         },
         true},
        // Left by a killed save: ours, unlocked, of exactly that form.
        {".arch.zip.~STALE1", [](const fs::path& p) { WriteFile(p, "felbehagyott"); }, false},
    };
    if (::geteuid() == 0)
        lookAlikes.push_back({".arch.zip.~NOBODY",
                              [](const fs::path& p) {
                                  WriteFile(p, "masik felhasznaloe");
                                  ASSERT_EQ(::chown(p.c_str(), kNobody, kNobody), 0);
                              },
                              true});

    // The target as a path and as a bare name in the current folder.
    const fs::path cwd = fs::current_path();
    for (const bool bare : {false, true}) {
        SCOPED_TRACE(bare ? "bare name" : "path");
        for (const std::string& name : SaveFolder())
            fs::remove_all(save / name);
        std::vector<std::string> expected = {"arch.zip"};
        std::map<std::string, std::string> before;
        for (const LookAlike& l : lookAlikes) {
            l.make(save / l.name);
            before[l.name] = Snapshot(save / l.name);
            if (l.stays)
                expected.push_back(l.name);
        }
        std::sort(expected.begin(), expected.end());

        ZLib zip;
        zip.baseDir = db.string();
        zip.AddFile((db / "fokonyv/fokonyv.dbd").string());
        zip.target = bare ? "arch.zip" : (save / "arch.zip").string();
        fs::current_path(bare ? save : cwd);
        const bool saved = zip.Zip();
        fs::current_path(cwd);
        lock.reset();

        EXPECT_TRUE(saved);
        for (const LookAlike& l : lookAlikes)
            EXPECT_EQ(Snapshot(save / l.name), l.stays ? before[l.name] : "missing") << l.name;
        EXPECT_EQ(ReadFile(root / "sajat.txt"), "a felhasznalo sajat fajlja");
        EXPECT_EQ(SaveFolder(), expected);
        EXPECT_EQ(Shell("unzip -t " + Quote((save / "arch.zip").string())).status, 0);
    }
}

// A drop folder takes files but shows none: its writer may enter and create, not list. As root the save
// runs as nobody, since root may list any folder.
TEST_F(ZipArchive, SaveGoesIntoAFolderThatMayBeWrittenButNotListed)
{
    const bool asRoot = ::geteuid() == 0;
    const uid_t writer = asRoot ? kNobody : ::geteuid();
    const gid_t writerGroup = asRoot ? kNobody : ::getegid();
    const std::string content = Text(50000);
    WriteFile(db / "fokonyv/fokonyv.dbd", content);
    // Everything on the way to the database is open to the writer.
    for (const fs::path& p : {root, db, db / "fokonyv"})
        fs::permissions(p, static_cast<fs::perms>(0755));
    fs::permissions(db / "fokonyv/fokonyv.dbd", static_cast<fs::perms>(0644));

    struct Case {
        const char* name;
        mode_t mode;
        bool writerOwns;  // else root owns it, and the writer is another user
        bool relative;    // the target named from within the folder, as "a.zip"
    };
    const Case cases[] = {
        {"0300, the writer's own", 0300, true, false},
        {"0300, named from within", 0300, true, true},
        {"0733, another user's", 0733, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.writerOwns && !asRoot)
            continue;  // only root can give the folder to another user
        const fs::path drop = root / "drop folder";
        fs::remove_all(drop);
        fs::create_directory(drop);
        ASSERT_EQ(::chown(drop.c_str(), c.writerOwns ? writer : 0, c.writerOwns ? writerGroup : 0), 0);
        ASSERT_EQ(::chmod(drop.c_str(), c.mode), 0);

        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (asRoot && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
                ::_exit(2);
            if (c.relative && ::chdir(drop.c_str()) != 0)
                ::_exit(3);
            ZLib zip;
            zip.baseDir = db.string();
            zip.AddFile((db / "fokonyv/fokonyv.dbd").string());
            zip.target = c.relative ? "a.zip" : (drop / "a.zip").string();
            ::_exit(zip.Zip() ? 0 : 1);
        }
        int status = -1;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

        ASSERT_EQ(::chmod(drop.c_str(), 0700), 0);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(drop))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"a.zip"});
        EXPECT_TRUE(Shell("unzip -p " + Quote((drop / "a.zip").string()) + " fokonyv/fokonyv.dbd").output == content);
        struct stat st {};
        ASSERT_EQ(::stat((drop / "a.zip").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, writer);
    }
}

TEST_F(ZipArchive, MissingTargetFolderFails)
{
    WriteFile(db / "fokonyv/fokonyv.dbd", "adat");
    ZLib zip;
    zip.baseDir = db.string();
    zip.AddFile((db / "fokonyv/fokonyv.dbd").string());
    zip.target = (root / "nincs/a.zip").string();
    EXPECT_FALSE(zip.Zip());
    EXPECT_TRUE(zip.failedFile.empty());  // no file to blame
    EXPECT_FALSE(fs::exists(root / "nincs"));
}

TEST_F(ZipArchive, DosFileTime)
{
    const fs::path file = db / "f.dbd";
    WriteFile(file, "x");
    struct Case {
        std::time_t modified;
        std::uint32_t dos;
    };
    const auto dos = [](unsigned y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s) {
        return ((y - 1980) << 25) | (mo << 21) | (d << 16) | (h << 11) | (mi << 5) | (s / 2);
    };
    const Case cases[] = {
        {LocalTime(2010, 4, 14, 13, 45, 58), dos(2010, 4, 14, 13, 45, 58)},
        {LocalTime(2010, 4, 14, 13, 45, 59), dos(2010, 4, 14, 13, 45, 58)},
        {LocalTime(2107, 12, 31, 23, 59, 59), dos(2107, 12, 31, 23, 59, 58)},
        // Outside the DOS range: its first and last moments.
        {LocalTime(1979, 12, 31, 23, 59, 59), dos(1980, 1, 1, 0, 0, 0)},
        {0, dos(1980, 1, 1, 0, 0, 0)},
        {LocalTime(2150, 6, 1, 12, 0, 0), dos(2107, 12, 31, 23, 59, 58)},
    };
    for (const Case& c : cases) {
        SetModified(file, c.modified);
        std::uint32_t value = 0;
        EXPECT_TRUE(GetDosFileTime(file.string(), value));
        EXPECT_EQ(value, c.dos) << c.modified;
    }
    std::uint32_t untouched = 12345;
    EXPECT_FALSE(GetDosFileTime((db / "nincs").string(), untouched));
    EXPECT_EQ(untouched, 12345u);
}

TEST_F(ZipArchive, FileSizeIsNotCutTo32Bits)
{
    const fs::path file = db / "ritka.d01";
    WriteFile(file, "");
    fs::resize_file(file, (5ull << 30) + 3);  // sparse: takes no room
    EXPECT_EQ(GetFileSize(file.string()), (5ull << 30) + 3);
    EXPECT_EQ(GetFileSize((db / "nincs").string()), 0u);
}

}  // namespace
