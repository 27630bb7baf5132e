// The checker program run as the backup program runs it, on databases written by the rdm writer and
// then damaged byte by byte.
#include "platform/rdm/format.h"
#include "platform/rdm/tests/rdm_fixture.h"
#include "platform/rdm/writer.h"
#include "platform/win/child_process.h"
#include "platform/win/tests/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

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

using rdmtest::Item;
using rdmtest::kItem;
using rdmtest::kNote;
using rdmtest::ReadFile;
using rdmtest::WriteFile;

// The runtime tests' records (Item: id, group, name[8]; note) under file names of their own, which the
// expected error lines quote: id is the unique key it.k1, group and name duplicate keys it.k2 and it.k3;
// item slots are 20 bytes.
constexpr std::size_t kItemSlot = 20;
// An it.k1 or it.k2 entry: the 4-byte integer value, then the 4-byte slot address that the helpers
// below read at entry + 4.
constexpr std::size_t kIntEntry = 8;
// An it.k3 entry: the 8-byte name field, then the 4-byte slot address.
constexpr std::size_t kNameEntry = 12;

// The item record is 16 bytes: id at 0-3, grp at 4-7, name at 8-15. Slots are 20 bytes, so a
// 4-byte status word comes first and the fields sit at slot bytes 4, 8 and 12, which the damage
// cases below change.
rdm::DatabaseSpec Spec()
{
    rdm::DatabaseSpec spec;
    spec.records.push_back({"item",
                            kItem,
                            16,
                            "it.d1",
                            {{"id", FieldType::Int32, 0, 4, KeyKind::Unique, "it.k1"},
                             {"grp", FieldType::Int32, 4, 4, KeyKind::Duplicates, "it.k2"},
                             {"name", FieldType::Text, 8, 8, KeyKind::Duplicates, "it.k3"}}});
    // The note has no key field, so nt.d1 has no key file beside it.
    spec.records.push_back({"note", kNote, 4, "nt.d1", {{"value", FieldType::Int32, 0, 4, KeyKind::None, ""}}});
    return spec;
}

// Gives the format helpers a writable view of a string's storage; what they change is changed in
// the string.
unsigned char* Bytes(std::string& s)
{
    return reinterpret_cast<unsigned char*>(s.data());
}

// exitCode is the checker's own code, or 128 plus the signal's number when RunLimited's child was
// killed.
struct CheckerRun {
    int exitCode;
    std::string output;
    std::vector<std::string> errorLines;  // the lines the backup program shows: "*" third

    // A substring match, so an expected text may be the front of a longer line, as with a slot
    // number cut short.
    bool HasError(const std::string& text) const
    {
        for (const std::string& line : errorLines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
};

// Limits of memory and threads measure the real program; a sanitized one reserves terabytes of
// address space and runs threads of its own.
#ifdef TRAZO_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

std::string CheckerPath()
{
    return TRAZO_BUILD_DIR "/checker/mendochk";
}

// Lines with '*' as their third character are taken as error lines: every "  * " line, including
// "check stopped".
CheckerRun Parse(int exitCode, const std::string& output)
{
    CheckerRun run{exitCode, output, {}};
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.size() >= 4 && line[2] == '*')
            run.errorLines.push_back(line);
    return run;
}

CheckerRun RunChecker(const std::vector<std::string>& arguments, const std::string& ctbPath)
{
    const std::string checker = CheckerPath();
    std::vector<std::string> args{checker};
    args.insert(args.end(), arguments.begin(), arguments.end());
    // CTBPATH is set to the given folder, so a relative database name is resolved under it.
    win::ChildResult r = win::RunChildProcess(checker, args, {"CTBPATH=" + ctbPath});
    return Parse(r.exitCode, r.output);
}

// The checker at `program` run on `name` in a child whose limits `limit` sets (between fork and exec,
// so only async-signal-safe calls); its peak resident memory in kilobytes goes to `peakKb`.
CheckerRun RunLimited(const std::string& program, const std::string& name, const std::function<void()>& limit,
                      long* peakKb = nullptr)
{
    // Writable copies, because execve takes char* arguments; they outlive the fork, so the child's
    // argv stays valid.
    std::string checker = program;
    std::string option = "-a";
    std::string database = name;
    char* argv[] = {checker.data(), option.data(), database.data(), nullptr};
    // No environment and so no CTBPATH: the name must already be a full path.
    char* envp[] = {nullptr};
    int fds[2];
    // O_CLOEXEC keeps both pipe ends from surviving exec; dup2 puts copies without that flag on
    // fds 1 and 2, which the checker writes to.
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        // Runs in the child before exec, so the limits fall on the checker and not on the test.
        limit();
        ::dup2(fds[1], STDOUT_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        ::execve(checker.c_str(), argv, envp);
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent closed its write end first; otherwise read would never see end of file while the
    // parent itself held the pipe open.
    std::string output;
    char chunk[4096];
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;)
        output.append(chunk, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    struct rusage usage {};
    // wait4 returns this child's resource use; ru_maxrss is its peak resident size.
    EXPECT_EQ(::wait4(pid, &status, 0, &usage), pid);
    if (peakKb)
        *peakKb = usage.ru_maxrss;
    // A killed child reports 128 plus the signal's number, as a shell does.
    return Parse(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), output);
}

// A database in a temporary folder with a blank in its name (as under "Program Files"), and the
// means to damage its files.
class Database {
public:
    // folder_ is declared before name_, so it is built first and name_ can be taken from it;
    // swapping the two members would read folder_ before it exists.
    Database() : name_(folder_.file("fo konyv")) {}
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Ten items (slot 3 freed again) and two notes.
    void WriteSample()
    {
        // The names are in alphabetical order, so it.k3's entries follow slot order: entry e names
        // slot e for e below 3, and slot e + 1 after the freed slot 3. Each is at most 6 letters
        // and fits the 8-byte field with a zero after it.
        static const char* const names[] = {"alma", "barack", "citrom", "dinnye", "eper",
                                            "fuge", "golya",  "hagyma", "ibolya", "jazmin"};
        std::unique_ptr<rdm::DatabaseWriter> w;
        ASSERT_EQ(rdm::DatabaseWriter::Create(name_, Spec(), &w), rdm::S_OKAY);
        for (int i = 0; i < 10; ++i) {
            Item item{};
            item.id = 100 + i;
            // Groups are 0 for slots 0, 3, 6, 9; 1 for 1, 4, 7; 2 for 2, 5, 8. With slot 3 freed,
            // it.k2's 9 entries run slot 0, 6, 9, 1, 4, 7, 2, 5, 8.
            item.group = i % 3;
            std::strncpy(item.name, names[i], sizeof item.name - 1);
            ASSERT_EQ(w->Store(kItem, &item), rdm::S_OKAY);
        }
        // Freeing slot 3 (id 103, "dinnye") leaves 9 live items and the one free slot the summary
        // counts.
        ASSERT_EQ(w->Delete(kItem, 3), rdm::S_OKAY);
        for (std::int32_t n : {7, 8})
            ASSERT_EQ(w->Store(kNote, &n), rdm::S_OKAY);
        ASSERT_EQ(w->Close(), rdm::S_OKAY);
    }

    std::string path(const std::string& file) const { return folder_.file(file); }
    const std::string& name() const { return name_; }
    std::string folder() const { return folder_.path(); }

    // Changes a file's bytes; with `reseal` its checksums are made to fit again, so that only the
    // damage to its content remains.
    void Change(const std::string& file, const std::function<void(std::string&)>& change, bool reseal)
    {
        // The whole file is read, changed and written back; without reseal the checksum checks
        // report the change before any content check sees it.
        std::string bytes = ReadFile(path(file));
        change(bytes);
        if (reseal)
            SealFile(Bytes(bytes), bytes.size());
        WriteFile(path(file), bytes);
    }

    // Drops entry `i` of a key file, with a header that fits the shorter file.
    void DropEntry(const std::string& file, std::size_t entrySize, std::size_t i)
    {
        std::string bytes = ReadFile(path(file));
        Header h;
        // The header is decoded so that only count and fileSize change; after the reseal, only the
        // missing record is left to find.
        ASSERT_EQ(DecodeHeader(Bytes(bytes), bytes.size(), FileKind::Key, &h), rdm::S_OKAY);
        bytes.erase(kHeaderSize + i * entrySize, entrySize);
        h.count -= 1;
        h.fileSize = bytes.size();
        EncodeHeader(h, Bytes(bytes));
        SealFile(Bytes(bytes), bytes.size());
        WriteFile(path(file), bytes);
    }

    // name_ is already a full path; CTBPATH is given but does not change where the checker looks.
    CheckerRun Check() const { return RunChecker({"-a", name_}, folder_.path()); }

private:
    const TempDir folder_{"checker test"};
    const std::string name_;
};

// Points at the first byte of entry i after the header; it checks no bounds.
unsigned char* Entry(std::string& bytes, std::size_t entrySize, std::size_t i)
{
    return Bytes(bytes) + kHeaderSize + i * entrySize;
}

// The slot addresses of the first two entries of an integer key file swapped, their values kept.
void SwapEntrySlots(Database& db, const char* keyFile)
{
    db.Change(
        keyFile,
        [](std::string& b) {
            // Swaps bytes 4-7 of entries 0 and 1, their slot addresses; the values and so the key
            // order stay.
            std::swap_ranges(Entry(b, kIntEntry, 0) + 4, Entry(b, kIntEntry, 0) + 8, Entry(b, kIntEntry, 1) + 4);
        },
        true);
}

// A check that stopped early prints no "Checked: " line, so its presence shows the check ran to
// its end.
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
    // 11 records are 9 items and 2 notes; 27 entries are three keys of 9 live items each.
    EXPECT_NE(run.output.find("Checked: data files: 2 (11 records, 1 free slots); key files: 3 (27 entries)"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("The database is consistent."), std::string::npos) << run.output;
}

// A database with no records at all: files holding no entries still count as consistent.
TEST(Checker, EmptyDatabaseIsConsistent)
{
    Database db;
    std::unique_ptr<rdm::DatabaseWriter> w;
    ASSERT_EQ(rdm::DatabaseWriter::Create(db.name(), Spec(), &w), rdm::S_OKAY);
    ASSERT_EQ(w->Close(), rdm::S_OKAY);
    CheckerRun run = db.Check();
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

TEST(Checker, RelativeNameIsTakenUnderCtbPath)
{
    Database db;
    db.WriteSample();
    // The relative name is joined with CTBPATH as folder + "/fo konyv".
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
    // The first two sizes imply a 64-byte header: it.d1 is 64 + 10 slots × 20 = 264 bytes, 5 fewer
    // is 259; it.k2 is 64 + 9 entries × 8 = 136, 8 more is 144. A copy of nt.d1 in it.d1's place
    // carries type 10002, so kItem is 10001 and kNote 10002.
    const Case cases[] = {
        {"truncated data file",
         [](Database& db) { fs::resize_file(db.path("it.d1"), fs::file_size(db.path("it.d1")) - 5); },
         "data file it.d1: truncated: file has 259 bytes, header says 264"},
        {"file grown past its header's size",
         [](Database& db) { fs::resize_file(db.path("it.k2"), fs::file_size(db.path("it.k2")) + 8); },
         "key file it.k2: file has 144 bytes, header says 136"},
        {"file shorter than a header", [](Database& db) { fs::resize_file(db.path("nt.d1"), 10); },
         "data file nt.d1: too short for a header"},
        {"bad header checksum",
         [](Database& db) {
             // A header byte changed without a reseal, so the header's own checksum no longer
             // fits.
             db.Change(
                 "it.k1", [](std::string& b) { b[40] ^= 1; }, false);
         },
         "key file it.k1: bad header checksum"},
        {"bad body checksum",
         [](Database& db) {
             // A body byte of nt.d1 flipped without a reseal: the header still holds the old body
             // checksum.
             db.Change(
                 "nt.d1", [](std::string& b) { b[kHeaderSize + 4] ^= 1; }, false);
         },
         "data file nt.d1: body checksum does not match"},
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
                 "it.k3", [](std::string& b) { b[1] = 'X'; }, false);
         },
         "key file it.k3: wrong magic number"},
        {"dictionary content broken",
         // The first file entry's kind becomes 9.
         [](Database& db) {
             // Resealed, so the checksums pass and only the parse of the dictionary's entries can
             // reject the kind.
             db.Change(
                 "fo konyv.dbd", [](std::string& b) { b[kHeaderSize] = 9; }, true);
         },
         "dictionary fo konyv.dbd: damaged content"},
        {"missing dictionary", [](Database& db) { fs::remove(db.path("fo konyv.dbd")); },
         "dictionary fo konyv.dbd: missing"},
        {"missing data file", [](Database& db) { fs::remove(db.path("nt.d1")); }, "data file nt.d1: missing"},
        {"missing key file", [](Database& db) { fs::remove(db.path("it.k2")); }, "key file it.k2: missing"},
        {"a pipe in a file's place",
         [](Database& db) {
             fs::remove(db.path("it.k3"));
             // A fifo at the file's name, which the checker must refuse rather than block reading
             // it.
             ASSERT_EQ(::mkfifo(db.path("it.k3").c_str(), 0600), 0);
         },
         "key file it.k3: not a regular file"},
        {"data file of another record type",
         [](Database& db) { fs::copy_file(db.path("nt.d1"), db.path("it.d1"), fs::copy_options::overwrite_existing); },
         "data file it.d1: header says record type 10002, dictionary says 10001"},
        {"data file given as a key file",
         [](Database& db) { fs::copy_file(db.path("nt.d1"), db.path("it.k1"), fs::copy_options::overwrite_existing); },
         "key file it.k1: header says a data file, not a key file"},
        {"bad slot status word",
         [](Database& db) {
             // Slot 5 starts at kHeaderSize + 5 × 20; its status word's first byte becomes 7.
             db.Change(
                 "it.d1", [](std::string& b) { Bytes(b)[kHeaderSize + 5 * kItemSlot] = 7; }, true);
         },
         "data file it.d1: slot 5: bad status word 7"},
        {"key out of order",
         [](Database& db) {
             db.Change(
                 "it.k1",
                 [](std::string& b) {
                     // Whole entries 0 and 1 swapped: ids 101 then 100, so entry 1 sorts below
                     // entry 0.
                     std::swap_ranges(Entry(b, kIntEntry, 0), Entry(b, kIntEntry, 1), Entry(b, kIntEntry, 1));
                 },
                 true);
         },
         "key file it.k1: entry 1: key out of order"},
        {"value repeated in a unique key",
         [](Database& db) {
             // Entry 1 gets entry 0's value 100 and keeps its own slot, so the unique key holds
             // 100 twice.
             db.Change(
                 "it.k1", [](std::string& b) { std::memcpy(Entry(b, kIntEntry, 1), Entry(b, kIntEntry, 0), 4); }, true);
         },
         "key file it.k1: entry 1: value repeated in a unique key"},
        {"equal keys out of record order",
         // it.k2 begins with the items of group 0 in slots 0, 6 and 9.
         [](Database& db) { SwapEntrySlots(db, "it.k2"); }, "key file it.k2: entry 1: equal keys out of record order"},
        {"key pointing at a free slot",
         [](Database& db) {
             // Entry 0 named slot 0; its slot address's first byte, set to 3, makes it name the
             // freed slot 3.
             db.Change(
                 "it.k1", [](std::string& b) { Entry(b, kIntEntry, 0)[4] = 3; }, true);
         },
         "key file it.k1: entry 0: points at slot 3, which holds no live record"},
        {"key pointing beyond the data file",
         [](Database& db) {
             // Entry 2 of it.k2 names slot 9; byte 5 adds 256 to it, giving 265, past the 10
             // slots, and the expected text is the front of that number.
             db.Change(
                 "it.k2", [](std::string& b) { Entry(b, kIntEntry, 2)[5] = 1; }, true);
         },
         "key file it.k2: entry 2: points at slot 2"},
        {"record listed twice in a key",
         [](Database& db) {
             // Entry 1 (id 101) named slot 1; now it names slot 0, as entry 0 does.
             db.Change(
                 "it.k1", [](std::string& b) { Entry(b, kIntEntry, 1)[4] = 0; }, true);
         },
         "key file it.k1: slot 0 of it.d1 is named by more than one entry"},
        {"key value differing from its record",
         // The last name, "jazmin" of slot 9, stays last.
         [](Database& db) {
             db.Change(
                 "it.k3", [](std::string& b) { Entry(b, kNameEntry, 8)[5] = 'o'; }, true);
         },
         "key file it.k3: entry 8: value differs from that of slot 9"},
        {"numeric key value differing from its record",
         [](Database& db) {
             // Entry 8 is id 109 of slot 9; 50 more makes 159, still the largest id, so the order
             // holds and only the check against the record sees it.
             db.Change(
                 "it.k1", [](std::string& b) { Entry(b, kIntEntry, 8)[0] += 50; }, true);
         },
         "key file it.k1: entry 8: value differs from that of slot 9"},
        {"live record missing from a key", [](Database& db) { db.DropEntry("it.k2", kIntEntry, 8); },
         "key file it.k2: live record in slot 8 of it.d1 is missing from the key"},
    };
    // Each case gets a fresh database, so no damage leaks into the next.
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
        "it.k3", [](std::string& b) { Entry(b, kNameEntry, 8)[5] = 'o'; }, true);
    CheckerRun run = db.Check();
    // Exactly one line: the value check's, none about checksums.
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
                // Slots here are 8 bytes, a 4-byte status word and the 4-byte value; each status
                // word's first byte becomes 2.
                for (std::size_t at = kHeaderSize; at < b.size(); at += 8)
                    b[at] = 2;
            },
            true);
    CheckerRun run = db.Check();
    EXPECT_EQ(run.exitCode, 1);
    // 50 bad slots per file: 20 listed, the other 30 given as a count.
    EXPECT_TRUE(run.HasError("data file r0.d1: 30 further errors in this file")) << run.output;
    // Twelve files of 21 lines each would be 252; listing stops at 200 lines, and one closing line
    // with the total makes 201.
    EXPECT_EQ(run.errorLines.size(), 201u) << run.output;
    EXPECT_EQ(run.errorLines.back(), "  * further errors not listed (600 in all)");
    // 12 files × 50 slots = 600 errors.
    EXPECT_NE(run.output.find("NOT consistent: 600 errors"), std::string::npos);
}

namespace {

// Entries of it.k1 and it.k3 in key order name slots 0, 1, 2, 4, 5, 6, 7, 8, 9 (slot 3 is free).
void SwapFiles(Database& db, const std::string& a, const std::string& b)
{
    // Renamed by way of a third name, since a rename onto an existing file replaces it.
    fs::rename(db.path(a), db.path(a + ".swap"));
    fs::rename(db.path(b), db.path(a));
    fs::rename(db.path(a + ".swap"), db.path(b));
}

}  // namespace

TEST(Checker, DamageThatAgreesInCountOrValueIsFoundExactly)
{
    // Each damage leaves the entry count, the key order or the values seen alone, so that only a
    // check of each entry against its own record tells it; exactly its lines are listed.
    struct Case {
        const char* what;
        std::function<void(Database&)> damage;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"key entry naming a freed slot that still holds its old value",
         [](Database& db) {
             db.Change(
                 "it.k1",
                 [](std::string& b) {
                     // Entry 3 held id 104 of slot 4; now it holds 103 and names slot 3. Order
                     // holds (102, 103, 105), the freed slot still holds id 103, so only the live
                     // check sees the entry, and slot 4 is left unnamed.
                     StoreU32(Entry(b, kIntEntry, 3), 103);
                     StoreU32(Entry(b, kIntEntry, 3) + 4, 3);
                 },
                 true);
         },
         {"  * key file it.k1: entry 3: points at slot 3, which holds no live record",
          "  * key file it.k1: live record in slot 4 of it.d1 is missing from the key"}},
        {"two entries' slots swapped",
         [](Database& db) { SwapEntrySlots(db, "it.k1"); },
         {"  * key file it.k1: entry 0: value differs from that of slot 1",
          "  * key file it.k1: entry 1: value differs from that of slot 0"}},
        {"two key files swapped",
         [](Database& db) { SwapFiles(db, "it.k1", "it.k2"); },
         {"  * key file it.k1: header says key field 1001, dictionary says 1000",
          "  * key file it.k2: header says key field 1000, dictionary says 1001"}},
        {"a record missing from one key only",
         [](Database& db) { db.DropEntry("it.k3", kNameEntry, 4); },
         {"  * key file it.k3: live record in slot 5 of it.d1 is missing from the key"}},
        {"a key value differing in one byte past the text's end",
         [](Database& db) {
             // The field holds "jazmin" in bytes 0-5 and a zero at 6, so byte 7 lies past the
             // text's end; the listed line shows the whole field is compared.
             db.Change(
                 "it.k3", [](std::string& b) { Entry(b, kNameEntry, 8)[7] = 'x'; }, true);
         },
         {"  * key file it.k3: entry 8: value differs from that of slot 9"}},
        {"a record's value changed in the data file",
         [](Database& db) {
             // Byte 4 of slot 5 is the first byte of id 105; XOR with 0x40 makes it 41, so it.k1's
             // entry 4 differs from its record while the key order stays.
             db.Change(
                 "it.d1", [](std::string& b) { Bytes(b)[kHeaderSize + 5 * kItemSlot + 4] ^= 0x40; }, true);
         },
         {"  * key file it.k1: entry 4: value differs from that of slot 5"}},
        {"a record freed in the data file and left in its keys",
         [](Database& db) {
             // Item 105 (group 2, "fuge") is freed: it.k1 and it.k3 name it at entry 4, it.k2 at
             // entry 7, since group 2 holds slots 2, 5, 8 at entries 6-8.
             db.Change(
                 "it.d1", [](std::string& b) { StoreU32(Bytes(b) + kHeaderSize + 5 * kItemSlot, kSlotFree); }, true);
         },
         {"  * key file it.k1: entry 4: points at slot 5, which holds no live record",
          "  * key file it.k2: entry 7: points at slot 5, which holds no live record",
          "  * key file it.k3: entry 4: points at slot 5, which holds no live record"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Database db;
        db.WriteSample();
        c.damage(db);
        CheckerRun run = db.Check();
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_EQ(run.errorLines, c.lines) << run.output;
    }
}

TEST(Checker, FieldsFixedAtZeroAreChecked)
{
    struct Case {
        const char* file;
        std::size_t at;
        const char* line;
    };
    // Each offset is a byte the format keeps at 0; the last is byte 3 of the dictionary's second
    // entry. Each file is resealed, so the zero check alone fires.
    const Case cases[] = {
        {"it.d1", 55, "  * data file it.d1: reserved header bytes are not 0"},
        {"it.k2", 40, "  * key file it.k2: header's aux counts are not 0"},
        {"fo konyv.dbd", 20, "  * dictionary fo konyv.dbd: header's item is not 0"},
        {"fo konyv.dbd", kHeaderSize + kDictEntrySize + 3,
         "  * dictionary fo konyv.dbd: file entry 1: bytes 2-3 are not 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Database db;
        db.WriteSample();
        db.Change(
            c.file, [&](std::string& b) { b[c.at] = 1; }, true);
        CheckerRun run = db.Check();
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_EQ(run.errorLines, std::vector<std::string>{c.line}) << run.output;
    }
}

TEST(Checker, OverlappingKeyFieldsAreConsistent)
{
    // Eight keys over one 4-byte record, as the format allows.
    Database db;
    rdm::DatabaseSpec spec;
    spec.records.push_back({"word",
                            10001,
                            4,
                            "w.d1",
                            {{"all", FieldType::Int32, 0, 4, KeyKind::Duplicates, "w.k1"},
                             {"t0", FieldType::Text, 0, 4, KeyKind::Duplicates, "w.k2"},
                             {"t1", FieldType::Text, 1, 3, KeyKind::Duplicates, "w.k3"},
                             {"t2", FieldType::Text, 2, 2, KeyKind::Duplicates, "w.k4"},
                             {"t3", FieldType::Text, 3, 1, KeyKind::Duplicates, "w.k5"},
                             {"b0", FieldType::Text, 0, 1, KeyKind::Duplicates, "w.k6"},
                             {"b01", FieldType::Text, 0, 2, KeyKind::Duplicates, "w.k7"},
                             {"b012", FieldType::Text, 0, 3, KeyKind::Duplicates, "w.k8"}}});
    std::unique_ptr<rdm::DatabaseWriter> w;
    ASSERT_EQ(rdm::DatabaseWriter::Create(db.name(), spec, &w), rdm::S_OKAY);
    for (std::uint32_t i = 0; i < 1000; ++i) {
        std::uint32_t word = i * 2654435761u;
        ASSERT_EQ(w->Store(10001, &word), rdm::S_OKAY);
    }
    ASSERT_EQ(w->Close(), rdm::S_OKAY);
    CheckerRun run = db.Check();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.errorLines.empty()) << run.output;
    // 1000 records under 8 keys: 8000 entries.
    EXPECT_NE(run.output.find("key files: 8 (8000 entries)"), std::string::npos) << run.output;
}

namespace {

// 300,000 items in many pieces and key buckets; every 97th slot freed.
constexpr std::uint32_t kLargeCount = 300'000;

void WriteLarge(Database& db)
{
    std::unique_ptr<rdm::DatabaseWriter> w;
    ASSERT_EQ(rdm::DatabaseWriter::Create(db.name(), Spec(), &w), rdm::S_OKAY);
    for (std::uint32_t i = 0; i < kLargeCount; ++i) {
        Item item{};
        item.id = static_cast<std::int32_t>(i);
        item.group = static_cast<std::int32_t>(i * 2654435761u % 1000);
        // Seven digits and a zero fill the 8-byte name field.
        std::snprintf(item.name, sizeof item.name, "%07u", i * 40503u % 9999991u);
        ASSERT_EQ(w->Store(kItem, &item), rdm::S_OKAY);
    }
    // Frees slots 96, 193, ... up to 299,923: 3092 slots.
    for (std::uint32_t i = 96; i < kLargeCount; i += 97)
        ASSERT_EQ(w->Delete(kItem, i), rdm::S_OKAY);
    ASSERT_EQ(w->Close(), rdm::S_OKAY);
}

}  // namespace

// The entry of a key file that names `slot`.
std::size_t EntryNaming(const std::string& path, std::size_t entrySize, std::uint32_t slot)
{
    std::string bytes = ReadFile(path);
    // Only whole entries are scanned; the slot address is the last 4 bytes of each entry.
    for (std::size_t e = 0; kHeaderSize + (e + 1) * entrySize <= bytes.size(); ++e)
        if (LoadU32(Entry(bytes, entrySize, e) + entrySize - 4) == slot)
            return e;
    ADD_FAILURE() << "no entry names slot " << slot;
    // Entry 0 is returned after a failure, so the test goes on and reports what follows.
    return 0;
}

TEST(Checker, LargeDatabaseDamageIsFoundWhereItIs)
{
    Database db;
    WriteLarge(db);
    CheckerRun sound = db.Check();
    ASSERT_EQ(sound.exitCode, 0) << sound.output;
    EXPECT_TRUE(sound.errorLines.empty()) << sound.output;

    // The id key's entry for slot 194095 names the freed slot after it; a record's name changes in
    // the data file, far from there.
    const std::size_t idEntry = EntryNaming(db.path("it.k1"), kIntEntry, 194'095);
    const std::size_t nameEntry = EntryNaming(db.path("it.k3"), kNameEntry, 100'000);
    db.Change(
        "it.k1", [&](std::string& b) { StoreU32(Entry(b, kIntEntry, idEntry) + 4, 194'096); }, true);
    db.Change(
        "it.d1", [](std::string& b) { Bytes(b)[kHeaderSize + 100'000 * kItemSlot + 4 + 8] ^= 1; }, true);
    CheckerRun run = db.Check();
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::vector<std::string> lines = {
        "  * key file it.k1: entry " + std::to_string(idEntry) + ": points at slot 194096, which holds no live record",
        "  * key file it.k1: live record in slot 194095 of it.d1 is missing from the key",
        "  * key file it.k3: entry " + std::to_string(nameEntry) + ": value differs from that of slot 100000",
    };
    EXPECT_EQ(run.errorLines, lines) << run.output;
}

TEST(Checker, EveryKeyValueDifferingIsListedInBoundedLines)
{
    // Every record's id changed in the data file: the id key's entries all differ from their records.
    Database db;
    WriteLarge(db);
    db.Change(
        "it.d1",
        [](std::string& b) {
            // The first id byte of every slot, free ones included.
            for (std::size_t at = kHeaderSize + 4; at < b.size(); at += kItemSlot)
                b[at] ^= 0x55;
        },
        true);
    CheckerRun run = db.Check();
    EXPECT_EQ(run.exitCode, 1) << run.output;
    // 20 listed lines and one count line.
    ASSERT_EQ(run.errorLines.size(), 21u) << run.output;
    EXPECT_EQ(run.errorLines[0], "  * key file it.k1: entry 0: value differs from that of slot 0");
    // Slot ranges past the first search are counted, not searched: the count is a lower bound.
    EXPECT_EQ(run.errorLines.back().rfind("  * key file it.k1: at least ", 0), 0u) << run.output;
    EXPECT_NE(run.errorLines.back().find(" further errors in this file"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("The database is NOT consistent: at least "), std::string::npos) << run.output;
}

namespace {

// zlib's CRC-32 of `length` zero bytes (a power of two from 1 MiB), by doubling.
std::uint32_t ZeroCrc(std::uint64_t length)
{
    std::vector<unsigned char> zeros(1 << 20, 0);
    std::uint64_t have = zeros.size();
    uLong crc = crc32(0, zeros.data(), static_cast<uInt>(have));
    // crc32_combine of a CRC with itself over a length of have gives the CRC of 2 × have zeros;
    // the loop ends on length only when length is 1 MiB times a power of two, as 16 GiB is after
    // 14 doublings.
    for (; have < length; have *= 2)
        crc = crc32_combine(crc, crc, static_cast<z_off_t>(have));
    return static_cast<std::uint32_t>(crc);
}

}  // namespace

TEST(Checker, SparseDataFileCostsWhatItHolds)
{
    if (kSanitized)
        GTEST_SKIP() << "resource limits mean nothing in a sanitized build";
    // The notes' data file becomes 16 GiB of free slots, a hole under a sound header: the check
    // reads what the file holds, not what its header counts, and stays small.
    Database db;
    db.WriteSample();
    // 16 GiB of 8-byte slots: 2^31 of them.
    const std::uint64_t body = std::uint64_t(16) << 30;
    Header h;
    h.kind = FileKind::Data;
    h.entrySize = 8;
    h.item = kNote;
    h.count = body / 8;
    h.fileSize = kHeaderSize + body;
    // The header's body checksum must fit the zeros that the hole reads as, so no checksum error
    // comes from the hole.
    h.bodyCrc = ZeroCrc(body);
    unsigned char header[kHeaderSize];
    EncodeHeader(h, header);
    {
        std::ofstream out(db.path("nt.d1"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(header), sizeof header);
    }
    // Growing the file by resizing writes nothing, so everything past the header is a hole.
    fs::resize_file(db.path("nt.d1"), h.fileSize);
    struct stat st {};
    ASSERT_EQ(::stat(db.path("nt.d1").c_str(), &st), 0);
    // More than 1 MiB of allocated blocks means the file system filled the hole with real blocks.
    if (st.st_blocks * 512 > static_cast<blkcnt_t>(1 << 20))
        GTEST_SKIP() << "the temporary folder's file system keeps no holes";

    long peakKb = 0;
    CheckerRun run = RunLimited(
        CheckerPath(), db.name(), [] {}, &peakKb);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The hole's zeros count as 2,147,483,648 free slots, plus it.d1's one; the notes are gone,
    // leaving 9 records.
    EXPECT_NE(run.output.find("data files: 2 (9 records, 2147483649 free slots)"), std::string::npos) << run.output;
    // A peak under 32 MiB shows the 16 GiB body was never held in memory.
    EXPECT_LT(peakKb, 32 * 1024);
}

TEST(Checker, WithoutWorkerThreadsTheCheckStillComesOut)
{
    if (kSanitized)
        GTEST_SKIP() << "resource limits mean nothing in a sanitized build";
    // As an ordinary user allowed no further process or thread, on a database of many pieces.
    Database db;
    WriteLarge(db);
    // nobody must be able to enter the folder and read every file.
    ASSERT_EQ(::chmod(db.folder().c_str(), 0755), 0);
    for (const auto& file : fs::directory_iterator(db.folder()))
        ASSERT_EQ(::chmod(file.path().c_str(), 0644), 0);
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody || ::geteuid() != 0)
        GTEST_SKIP() << "needs root and the user nobody";
    // nobody may be kept out of the folders the build tree lies in: the program runs from a copy.
    const TempDir programFolder{"checker program"};
    const std::string checker = programFolder.copyProgram(CheckerPath(), "mendochk");
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    // setgid comes before setuid, because once the user is nobody the group can no longer be
    // changed.
    auto alone = [uid, gid] {
        if (::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(126);
        // On Linux threads count against RLIMIT_NPROC, so with a limit of 1 the checker can start
        // no worker.
        struct rlimit one = {1, 1};
        ::setrlimit(RLIMIT_NPROC, &one);
    };
    CheckerRun sound = RunLimited(checker, db.name(), alone);
    EXPECT_EQ(sound.exitCode, 0) << sound.output;
    EXPECT_NE(sound.output.find("The database is consistent."), std::string::npos) << sound.output;

    db.Change(
        "it.d1", [](std::string& b) { StoreU32(Bytes(b) + kHeaderSize + 250'000 * kItemSlot, 5); }, true);
    CheckerRun damaged = RunLimited(checker, db.name(), alone);
    EXPECT_EQ(damaged.exitCode, 1) << damaged.output;
    EXPECT_TRUE(damaged.HasError("data file it.d1: slot 250000: bad status word 5")) << damaged.output;
}

TEST(Checker, ShortOfMemoryItEndsWithAStarredLine)
{
    if (kSanitized)
        GTEST_SKIP() << "resource limits mean nothing in a sanitized build";
    // Address space from too little to enough: every run ends with its exit code and a starred line
    // or a whole check, never an abort with its output lost.
    Database db;
    WriteLarge(db);
    bool checked = false;
    for (rlim_t mb = 4; mb <= 96; mb += 2) {
        SCOPED_TRACE(std::to_string(mb) + " MB");
        CheckerRun run = RunLimited(CheckerPath(), db.name(), [mb] {
            // RLIMIT_AS caps the whole address space at mb MiB.
            struct rlimit limit = {mb << 20, mb << 20};
            ::setrlimit(RLIMIT_AS, &limit);
        });
        // main prints "Database " before anything else, so 127 without it means the program never
        // started, as after a failed execve.
        if (run.exitCode == 127 && run.output.find("Database ") == std::string::npos)
            continue;  // too little to load the program at all
        ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode << "\n" << run.output;
        if (run.exitCode == 1) {
            EXPECT_TRUE(run.HasError("check stopped")) << run.output;
        } else {
            EXPECT_NE(run.output.find("The database is consistent."), std::string::npos) << run.output;
            checked = true;
        }
    }
    // At least one of the limits up to 96 MB must have been enough for a whole check.
    EXPECT_TRUE(checked);
}
