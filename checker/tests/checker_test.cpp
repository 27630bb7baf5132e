// The checker program run as the backup program runs it, on databases written by the rdm writer and
// then damaged byte by byte.
#include "platform/rdm/format.h"
#include "platform/rdm/tests/rdm_fixture.h"
#include "platform/rdm/writer.h"
#include "platform/win/child_process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace rdm::format;

namespace {

// The runtime tests' database (rdm_fixture.h): item records in slots of 20 bytes in test.d1 with the keys
// test.k1 (id, unique), test.k2 (group) and test.k3 (name); notes in test.d2.
using rdmtest::kItem;
using rdmtest::kNote;
using rdmtest::ReadFile;
using rdmtest::WriteFile;
constexpr std::size_t kItemSlot = 20;
constexpr std::size_t kIntEntry = 8;
constexpr std::size_t kNameEntry = 12;

unsigned char* Bytes(std::string& s)
{
    return reinterpret_cast<unsigned char*>(s.data());
}

struct CheckerRun {
    int exitCode;
    std::string output;
    std::vector<std::string> errorLines;  // the lines the backup program shows: "*" third

    bool HasError(const std::string& text) const
    {
        for (const std::string& line : errorLines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
};

CheckerRun RunChecker(const std::vector<std::string>& arguments, const std::string& ctbPath)
{
    const std::string checker = TRAZO_BUILD_DIR "/checker/mendochk";
    std::vector<std::string> args{checker};
    args.insert(args.end(), arguments.begin(), arguments.end());
    win::ChildResult r = win::RunChildProcess(checker, args, {"CTBPATH=" + ctbPath});
    CheckerRun run{r.exitCode, r.output, {}};
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);)
        if (line.size() >= 4 && line[2] == '*')
            run.errorLines.push_back(line);
    return run;
}

// A database in a temporary folder with a blank in its name (as under "Program Files"), and the
// means to damage its files.
class Database {
public:
    Database()
    {
        std::string pattern = (fs::temp_directory_path() / "checker test.XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        name_ = folder_ + "/fo konyv";
    }
    ~Database()
    {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Ten items (slot 3 freed again) and two notes.
    void WriteSample()
    {
        static const char* const names[] = {"alma", "barack", "citrom", "dinnye", "eper",
                                            "fuge", "golya",  "hagyma", "ibolya", "jazmin"};
        std::unique_ptr<rdm::DatabaseWriter> w;
        ASSERT_EQ(rdm::DatabaseWriter::Create(name_, rdmtest::TestSpec(), &w), rdm::S_OKAY);
        for (int i = 0; i < 10; ++i) {
            const rdmtest::Item item = rdmtest::MakeItem(100 + i, i % 3, names[i]);
            ASSERT_EQ(w->Store(kItem, &item), rdm::S_OKAY);
        }
        ASSERT_EQ(w->Delete(kItem, 3), rdm::S_OKAY);
        for (std::int32_t n : {7, 8})
            ASSERT_EQ(w->Store(kNote, &n), rdm::S_OKAY);
        ASSERT_EQ(w->Close(), rdm::S_OKAY);
    }

    std::string path(const std::string& file) const { return folder_ + "/" + file; }
    const std::string& name() const { return name_; }
    const std::string& folder() const { return folder_; }

    // Changes a file's bytes; with `reseal` its checksums are made to fit again, so that only the
    // damage to its content remains.
    void Change(const std::string& file, const std::function<void(std::string&)>& change, bool reseal)
    {
        std::string bytes = ReadFile(path(file));
        change(bytes);
        if (reseal)
            SealFile(Bytes(bytes), bytes.size());
        WriteFile(path(file), bytes);
    }

    // Drops the last entry of a key file, with a header that fits the shorter file.
    void DropLastEntry(const std::string& file, std::size_t entrySize)
    {
        std::string bytes = ReadFile(path(file));
        Header h;
        ASSERT_EQ(DecodeHeader(Bytes(bytes), bytes.size(), FileKind::Key, &h), rdm::S_OKAY);
        bytes.resize(bytes.size() - entrySize);
        h.count -= 1;
        h.fileSize = bytes.size();
        EncodeHeader(h, Bytes(bytes));
        SealFile(Bytes(bytes), bytes.size());
        WriteFile(path(file), bytes);
    }

    CheckerRun Check() const { return RunChecker({"-a", name_}, folder_); }

private:
    std::string folder_;
    std::string name_;
};

unsigned char* Entry(std::string& bytes, std::size_t entrySize, std::size_t i)
{
    return Bytes(bytes) + kHeaderSize + i * entrySize;
}

void ExpectOnlyStarredErrorsAndSummary(const CheckerRun& run)
{
    EXPECT_NE(run.output.find("Checked: "), std::string::npos) << run.output;
    for (const std::string& line : run.errorLines)
        EXPECT_EQ(line.rfind("  * ", 0), 0u) << line;
}

}  // namespace

TEST(Checker, SoundDatabaseIsConsistent)
{
    Database db;
    db.WriteSample();
    CheckerRun run = db.Check();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.errorLines.empty()) << run.output;
    EXPECT_NE(run.output.find("Checked: data files: 2 (11 records, 1 free slots); key files: 3 (27 entries)"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("The database is consistent."), std::string::npos) << run.output;
}

TEST(Checker, EmptyDatabaseIsConsistent)
{
    Database db;
    rdmtest::WriteTestDb(db.name(), {});
    CheckerRun run = db.Check();
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

TEST(Checker, RelativeNameIsTakenUnderCtbPath)
{
    Database db;
    db.WriteSample();
    CheckerRun run = RunChecker({"-a", "fo konyv"}, db.folder());
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

TEST(Checker, EveryKindOfDamageIsReported)
{
    struct Case {
        const char* what;
        std::function<void(Database&)> damage;
        const char* line;  // part of an expected error line
    };
    const Case cases[] = {
        {"truncated data file",
         [](Database& db) { fs::resize_file(db.path("test.d1"), fs::file_size(db.path("test.d1")) - 5); },
         "data file test.d1: truncated: file has 259 bytes, header says 264"},
        {"file grown past its header's size",
         [](Database& db) { fs::resize_file(db.path("test.k2"), fs::file_size(db.path("test.k2")) + 8); },
         "key file test.k2: file has 144 bytes, header says 136"},
        {"file shorter than a header", [](Database& db) { fs::resize_file(db.path("test.d2"), 10); },
         "data file test.d2: too short for a header"},
        {"bad header checksum",
         [](Database& db) {
             db.Change(
                 "test.k1", [](std::string& b) { b[40] ^= 1; }, false);
         },
         "key file test.k1: bad header checksum"},
        {"bad body checksum",
         [](Database& db) {
             db.Change(
                 "test.d2", [](std::string& b) { b[kHeaderSize + 4] ^= 1; }, false);
         },
         "data file test.d2: body checksum does not match"},
        {"bad dictionary body",
         [](Database& db) {
             db.Change(
                 "fo konyv.dbd", [](std::string& b) { b.back() ^= 1; }, false);
         },
         "dictionary fo konyv.dbd: body checksum does not match"},
        {"wrong magic of the dictionary",
         [](Database& db) {
             db.Change(
                 "fo konyv.dbd", [](std::string& b) { b[0] = 'X'; }, false);
         },
         "dictionary fo konyv.dbd: wrong magic number"},
        {"wrong magic of a key file",
         [](Database& db) {
             db.Change(
                 "test.k3", [](std::string& b) { b[1] = 'X'; }, false);
         },
         "key file test.k3: wrong magic number"},
        {"dictionary content broken",
         // The first file entry's kind becomes 9.
         [](Database& db) {
             db.Change(
                 "fo konyv.dbd", [](std::string& b) { b[kHeaderSize] = 9; }, true);
         },
         "dictionary fo konyv.dbd: damaged content"},
        {"missing dictionary", [](Database& db) { fs::remove(db.path("fo konyv.dbd")); },
         "dictionary fo konyv.dbd: missing"},
        {"missing data file", [](Database& db) { fs::remove(db.path("test.d2")); }, "data file test.d2: missing"},
        {"missing key file", [](Database& db) { fs::remove(db.path("test.k2")); }, "key file test.k2: missing"},
        {"a pipe in a file's place",
         [](Database& db) {
             fs::remove(db.path("test.k3"));
             ASSERT_EQ(::mkfifo(db.path("test.k3").c_str(), 0600), 0);
         },
         "key file test.k3: not a regular file"},
        {"data file of another record type",
         [](Database& db) {
             fs::copy_file(db.path("test.d2"), db.path("test.d1"), fs::copy_options::overwrite_existing);
         },
         "data file test.d1: header says record type 10002, dictionary says 10001"},
        {"data file given as a key file",
         [](Database& db) {
             fs::copy_file(db.path("test.d2"), db.path("test.k1"), fs::copy_options::overwrite_existing);
         },
         "key file test.k1: header says a data file, not a key file"},
        {"bad slot status word",
         [](Database& db) {
             db.Change(
                 "test.d1", [](std::string& b) { Bytes(b)[kHeaderSize + 5 * kItemSlot] = 7; }, true);
         },
         "data file test.d1: slot 5: bad status word 7"},
        {"key out of order",
         [](Database& db) {
             db.Change(
                 "test.k1",
                 [](std::string& b) {
                     std::swap_ranges(Entry(b, kIntEntry, 0), Entry(b, kIntEntry, 1), Entry(b, kIntEntry, 1));
                 },
                 true);
         },
         "key file test.k1: entry 1: key out of order"},
        {"value repeated in a unique key",
         [](Database& db) {
             db.Change(
                 "test.k1", [](std::string& b) { std::memcpy(Entry(b, kIntEntry, 1), Entry(b, kIntEntry, 0), 4); },
                 true);
         },
         "key file test.k1: entry 1: value repeated in a unique key"},
        {"equal keys out of record order",
         // test.k2 begins with the items of group 0 in slots 0, 6 and 9.
         [](Database& db) {
             db.Change(
                 "test.k2",
                 [](std::string& b) {
                     std::swap_ranges(Entry(b, kIntEntry, 0) + 4, Entry(b, kIntEntry, 0) + 8,
                                      Entry(b, kIntEntry, 1) + 4);
                 },
                 true);
         },
         "key file test.k2: entry 1: equal keys out of record order"},
        {"key pointing at a free slot",
         [](Database& db) {
             db.Change(
                 "test.k1", [](std::string& b) { Entry(b, kIntEntry, 0)[4] = 3; }, true);
         },
         "key file test.k1: entry 0: points at slot 3, which holds no live record"},
        {"key pointing beyond the data file",
         [](Database& db) {
             db.Change(
                 "test.k2", [](std::string& b) { Entry(b, kIntEntry, 2)[5] = 1; }, true);
         },
         "key file test.k2: entry 2: points at slot 2"},
        {"record listed twice in a key",
         [](Database& db) {
             db.Change(
                 "test.k1", [](std::string& b) { Entry(b, kIntEntry, 1)[4] = 0; }, true);
         },
         "key file test.k1: slot 0 of test.d1 is named by more than one entry"},
        {"key value differing from its record",
         // The last name, "jazmin" of slot 9, stays last.
         [](Database& db) {
             db.Change(
                 "test.k3", [](std::string& b) { Entry(b, kNameEntry, 8)[5] = 'o'; }, true);
         },
         "key file test.k3: entry 8: value differs from that of slot 9"},
        {"numeric key value differing from its record",
         [](Database& db) {
             db.Change(
                 "test.k1", [](std::string& b) { Entry(b, kIntEntry, 8)[0] += 50; }, true);
         },
         "key file test.k1: entry 8: value differs from that of slot 9"},
        {"live record missing from a key", [](Database& db) { db.DropLastEntry("test.k2", kIntEntry); },
         "key file test.k2: live record in slot 8 of test.d1 is missing from the key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Database db;
        db.WriteSample();
        c.damage(db);
        CheckerRun run = db.Check();
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_TRUE(run.HasError(c.line)) << run.output;
        ExpectOnlyStarredErrorsAndSummary(run);
        EXPECT_NE(run.output.find("The database is NOT consistent"), std::string::npos) << run.output;
    }
}

TEST(Checker, ContentDamageLeavesTheChecksumsAlone)
{
    // A resealed change is reported for what it is and not as a checksum fault.
    Database db;
    db.WriteSample();
    db.Change(
        "test.k3", [](std::string& b) { Entry(b, kNameEntry, 8)[5] = 'o'; }, true);
    CheckerRun run = db.Check();
    ASSERT_EQ(run.errorLines.size(), 1u) << run.output;
}

TEST(Checker, BadUsageExitsWithTwo)
{
    Database db;
    db.WriteSample();
    const std::vector<std::vector<std::string>> usages = {
        {}, {"-a"}, {db.name()}, {"-x", db.name()}, {"-a", db.name(), "more"}, {"-a", ""},
    };
    for (const auto& args : usages) {
        CheckerRun run = RunChecker(args, db.folder());
        EXPECT_EQ(run.exitCode, 2) << (args.empty() ? "" : args[0]);
        EXPECT_NE(run.output.find("usage: mendochk -a DATABASE"), std::string::npos);
    }
}

TEST(Checker, HugeDamageIsListedInBoundedLines)
{
    // Twelve record types with every slot's status word damaged: each file lists 20 errors and a
    // count, and the whole list stops at 200 lines with a last count.
    Database db;
    rdm::DatabaseSpec spec;
    for (int r = 0; r < 12; ++r)
        spec.records.push_back({"rec" + std::to_string(r),
                                10001 + r,
                                4,
                                "r" + std::to_string(r) + ".d1",
                                {{"v", FieldType::Int32, 0, 4, KeyKind::None, ""}}});
    {
        std::unique_ptr<rdm::DatabaseWriter> w;
        ASSERT_EQ(rdm::DatabaseWriter::Create(db.name(), spec, &w), rdm::S_OKAY);
        for (int r = 0; r < 12; ++r)
            for (std::int32_t i = 0; i < 50; ++i)
                ASSERT_EQ(w->Store(10001 + r, &i), rdm::S_OKAY);
        ASSERT_EQ(w->Close(), rdm::S_OKAY);
    }
    for (int r = 0; r < 12; ++r)
        db.Change(
            "r" + std::to_string(r) + ".d1",
            [](std::string& b) {
                for (std::size_t at = kHeaderSize; at < b.size(); at += 8)
                    b[at] = 2;
            },
            true);
    CheckerRun run = db.Check();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.HasError("data file r0.d1: 30 further errors in this file")) << run.output;
    EXPECT_EQ(run.errorLines.size(), 201u) << run.output;
    EXPECT_EQ(run.errorLines.back(), "  * further errors not listed (600 in all)");
    EXPECT_NE(run.output.find("NOT consistent: 600 errors"), std::string::npos);
}
