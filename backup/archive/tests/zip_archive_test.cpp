#include "backup/archive/zip_archive.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct ShellResult {
    int status;
    std::string output;
};

// Runs a command of our own making (paths in single quotes; the test folders have none in them).
ShellResult Shell(const std::string& command)
{
    ShellResult r{-1, {}};
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return r;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        r.output.append(chunk, n);
    r.status = ::pclose(pipe);
    return r;
}

std::string Quote(const std::string& s)
{
    return "'" + s + "'";
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& data)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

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

class ZipArchive : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "ziparchive.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        db = root / "db";
        save = root / "mentes";
        fs::create_directories(db);
        fs::create_directories(save);
    }
    void TearDown() override { fs::remove_all(root); }

    // What lies in the save folder, so that a left-over temporary file shows.
    std::vector<std::string> SaveFolder() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(save))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path root, db, save;
};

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
        EXPECT_FALSE(makeZip(failure).Zip());
        EXPECT_TRUE(SaveFolder().empty());

        // The day's good archive, then a second save of the same day that fails.
        ASSERT_TRUE(makeZip("").Zip());
        fs::permissions(target, static_cast<fs::perms>(0640));
        const std::string good = ReadFile(target);
        EXPECT_FALSE(makeZip(failure).Zip());
        EXPECT_TRUE(ReadFile(target) == good);
        EXPECT_EQ(SaveFolder(), std::vector<std::string>{"0000-001-03-002-100414.zip"});

        // A good second save replaces it and keeps its permissions.
        WriteFile(db / "fokonyv/fokonyv.dbd", RandomBytes(5000, ++seed));
        ASSERT_TRUE(makeZip("").Zip());
        EXPECT_FALSE(ReadFile(target) == good);
        EXPECT_EQ(fs::status(target).permissions(), static_cast<fs::perms>(0640));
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

TEST_F(ZipArchive, MemberOver4GiBUsesZip64)
{
    // A sparse file just over 4 GiB with marks at its start, around the 4 GiB boundary and at its
    // end.
    const fs::path file = db / "nagy/nagy.d01";
    const std::uint64_t size = (4ull << 30) + 1000;
    WriteFile(file, "eleje");
    {
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(static_cast<std::streamoff>((4ull << 30) - 3));
        out << "hatar";
        out.seekp(static_cast<std::streamoff>(size - 3));
        out << "veg";
    }
    ASSERT_EQ(fs::file_size(file), size);
    ZLib zip;
    zip.baseDir = db.string();
    zip.AddFile(file.string());
    zip.target = (save / "nagy.zip").string();

    ASSERT_TRUE(zip.Zip());

    // The unzip tool takes four times as long to inflate this; zip_check.py reads every byte too and
    // also checks the local header, which a member without its zip64 field gets wrong.
    ShellResult check =
        Shell("/usr/bin/python3 " + Quote(TRAZO_TEST_SOURCE_DIR "/tests/zip_check.py") + " " + Quote(zip.target));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output, "nagy/nagy.d01 " + std::to_string(size) + "\n");
}

}  // namespace
