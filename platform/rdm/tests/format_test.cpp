/*
 * Tests the format layer and the writer. They cover building a dictionary from a spec and refusing
 * specs that break its rules, and encoding, parsing and refusing damaged dictionary images. They
 * also cover header checks, typed key comparison and how the writer replaces database files. Each
 * table-driven test copies one good input, applies a single change and expects one status, and the
 * case's `what` text names any case that fails. Changes meant to reach content checks rather than
 * the checksum reseal the image with SealFile first.
 */
#include "platform/rdm/format.h"
#include "platform/rdm/writer.h"
#include "rdm_fixture.h"

#include <gtest/gtest.h>

using namespace rdm;
using namespace rdm::format;
using namespace rdmtest;

namespace {

// Builds the fixture spec's dictionary. It uses EXPECT rather than ASSERT because a gtest ASSERT
// cannot be used in a function that returns a value.
Dictionary TestDictionary()
{
    Dictionary d;
    EXPECT_EQ(BuildDictionary(TestSpec(), &d), S_OKAY);
    return d;
}

}  // namespace

TEST(Dictionary, BuildsAndReadsBack)
{
    Dictionary d = TestDictionary();
    // Data files first, then key files; field numbers from the record number and the place.
    ASSERT_EQ(d.files.size(), 5u);
    EXPECT_EQ(d.files[0].name, "test.d1");
    EXPECT_EQ(d.files[1].name, "test.d2");
    EXPECT_EQ(d.files[2].name, "test.k1");
    EXPECT_EQ(d.files[4].kind, FileKind::Key);
    // Field numbers 1002 and 2000 exist at indexes 2 and 3, while 1003 and a negative number are
    // absent. An absent number gives -1 rather than a neighbouring index.
    EXPECT_EQ(d.FieldIndex(1002), 2);
    EXPECT_EQ(d.fields[2].number, 1002);
    EXPECT_EQ(d.FieldIndex(1003), -1);
    EXPECT_EQ(d.FieldIndex(2000), 3);
    EXPECT_EQ(d.FieldIndex(-5), -1);
    EXPECT_EQ(d.RecordIndex(kNote), 1);
    EXPECT_EQ(d.SetIndex(kItemSet), 0);

    // Round trip: each field's name, offset, key flag and key file, plus the first record and set
    // names, must survive encoding and parsing.
    std::vector<unsigned char> image = EncodeDictionary(d);
    Dictionary back;
    ASSERT_EQ(ParseDictionary(image.data(), image.size(), &back), S_OKAY);
    ASSERT_EQ(back.fields.size(), d.fields.size());
    for (std::size_t i = 0; i < d.fields.size(); ++i) {
        EXPECT_EQ(back.fields[i].name, d.fields[i].name);
        EXPECT_EQ(back.fields[i].offset, d.fields[i].offset);
        EXPECT_EQ(back.fields[i].key, d.fields[i].key);
        EXPECT_EQ(back.fields[i].keyFile, d.fields[i].keyFile);
    }
    EXPECT_EQ(back.records[0].name, "item");
    EXPECT_EQ(back.sets[0].name, "item_set");
}

TEST(Dictionary, RefusesDescriptionsThatBreakTheRules)
{
    struct Case {
        const char* what;
        void (*change)(DatabaseSpec&);
    };
    // Each change breaks exactly one rule of an otherwise valid spec. Together the type cases
    // bound record types to 10000 through 19999, so a set type of 19999 clashes with the record
    // range.
    const Case cases[] = {
        {"record type below the range", [](DatabaseSpec& s) { s.records[0].type = 9999; }},
        {"record type above the range", [](DatabaseSpec& s) { s.records[0].type = 20000; }},
        {"two records of one type", [](DatabaseSpec& s) { s.records[1].type = kItem; }},
        {"empty record",
         [](DatabaseSpec& s) {
             s.records[1].size = 0;
             s.records[1].fields.clear();
         }},
        {"field beyond the record", [](DatabaseSpec& s) { s.records[0].fields[2].offset = 9; }},
        {"integer of other size", [](DatabaseSpec& s) { s.records[0].fields[0].size = 2; }},
        {"one file for two records", [](DatabaseSpec& s) { s.records[1].dataFile = "test.d1"; }},
        {"key file named like a data file", [](DatabaseSpec& s) { s.records[0].fields[0].keyFile = "test.d2"; }},
        {"file name with a folder", [](DatabaseSpec& s) { s.records[0].dataFile = "../x.d1"; }},
        {"file name with a backslash", [](DatabaseSpec& s) { s.records[0].dataFile = "a\\b"; }},
        {"empty file name", [](DatabaseSpec& s) { s.records[0].fields[1].keyFile = ""; }},
        {"name too long", [](DatabaseSpec& s) { s.records[0].name = std::string(44, 'n'); }},
        {"set type in the record range", [](DatabaseSpec& s) { s.sets[0].type = 19999; }},
        {"two sets of one type",
         [](DatabaseSpec& s) {
             s.sets.push_back({"again", kItemSet});
         }},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh spec, so one case's change cannot leak into the next.
        DatabaseSpec spec = TestSpec();
        c.change(spec);
        Dictionary d;
        EXPECT_EQ(BuildDictionary(spec, &d), S_BADPARAM) << c.what;
    }
}

TEST(Dictionary, DamagedImagesAreRefused)
{
    std::vector<unsigned char> good = EncodeDictionary(TestDictionary());
    struct Case {
        const char* what;
        void (*change)(std::vector<unsigned char>&);
    };
    // Every case must give S_BADFILE. The first group breaks the bytes, the checksum or the
    // length, which shows that the checksum covers both the header and the body and that the file
    // size must match exactly.
    const Case cases[] = {
        {"magic", [](std::vector<unsigned char>& f) { f[0] ^= 1; }},
        {"body byte", [](std::vector<unsigned char>& f) { f[kHeaderSize + 70] ^= 0x40; }},
        {"header byte", [](std::vector<unsigned char>& f) { f[20] ^= 1; }},
        {"cut short", [](std::vector<unsigned char>& f) { f.resize(f.size() - 1); }},
        {"longer", [](std::vector<unsigned char>& f) { f.push_back(0); }},
        {"header only", [](std::vector<unsigned char>& f) { f.resize(kHeaderSize); }},
        {"nothing", [](std::vector<unsigned char>& f) { f.clear(); }},
        // Sound checksums over wrong content.
        {"version",
         [](std::vector<unsigned char>& f) {
             // The byte at 6 holds the version and the byte at 4 the kind. Resealing makes the
             // checksum sound again, so only the value check can refuse these images.
             f[6] = 2;
             SealFile(f.data(), f.size());
         }},
        {"kind",
         [](std::vector<unsigned char>& f) {
             f[4] = 2;
             SealFile(f.data(), f.size());
         }},
        {"counts",
         [](std::vector<unsigned char>& f) {
             // Sets the count at offset 36 to 4 while the body keeps its entries, so count times
             // entry size no longer matches the body.
             StoreU32(f.data() + 36, 4);
             SealFile(f.data(), f.size());
         }},
        {"name without end",
         [](std::vector<unsigned char>& f) {
             // Fills 60 bytes of the first entry's name with 'x', leaving no NUL to end the name.
             std::memset(f.data() + kHeaderSize + 4, 'x', 60);
             SealFile(f.data(), f.size());
         }},
        {"field offset",
         [](std::vector<unsigned char>& f) {
             // first field entry: after 5 files and 2 records
             StoreU32(f.data() + kHeaderSize + 7 * kDictEntrySize + 8, 0xFFFFFFF0u);
             SealFile(f.data(), f.size());
         }},
        {"record size huge",
         [](std::vector<unsigned char>& f) {
             // Record entries follow the 5 file entries, and their size sits 4 bytes in. One byte
             // over kMaxRecordSize is enough to be refused.
             StoreU32(f.data() + kHeaderSize + 5 * kDictEntrySize + 4, kMaxRecordSize + 1);
             SealFile(f.data(), f.size());
         }},
    };
    for (const Case& c : cases) {
        // Each case damages its own copy of the good image.
        std::vector<unsigned char> image = good;
        c.change(image);
        Dictionary d;
        EXPECT_EQ(ParseDictionary(image.data(), image.size(), &d), S_BADFILE) << c.what;
    }
}

TEST(Header, RecordsItsSizeAndCount)
{
    // count * entrySize must equal the body, also where the product would wrap around.
    unsigned char file[kHeaderSize + 8] = {};
    Header h;
    h.kind = FileKind::Data;
    h.entrySize = 8;
    h.count = 1;
    h.fileSize = sizeof file;
    EncodeHeader(h, file);
    SealFile(file, sizeof file);
    Header out;
    EXPECT_EQ(DecodeHeader(file, sizeof file, FileKind::Data, &out), S_OKAY);
    EXPECT_EQ(CheckBody(file, out), S_OKAY);
    // A header that is sound for one file kind is refused when another kind is expected.
    EXPECT_EQ(DecodeHeader(file, sizeof file, FileKind::Key, &out), S_BADFILE);

    h.entrySize = 0x10;
    h.count = 0x1000000000000000ull + 1;  // 16 * count wraps to 16
    EncodeHeader(h, file);
    EXPECT_EQ(DecodeHeader(file, sizeof file, FileKind::Data, &out), S_BADFILE);
    // A zero entry size with a zero count is refused as well, even though the product is trivially
    // 0.
    h.entrySize = 0;
    h.count = 0;
    EncodeHeader(h, file);
    EXPECT_EQ(DecodeHeader(file, sizeof file, FileKind::Data, &out), S_BADFILE);
}

TEST(Keys, CompareAsTheirType)
{
    // Stores the two's-complement bits through StoreU32. Comparing -1 below 1 shows that keys
    // compare as signed values, since -1 read as unsigned would be the largest.
    auto i32 = [](std::int32_t v) {
        std::vector<unsigned char> b(4);
        StoreU32(b.data(), static_cast<std::uint32_t>(v));
        return b;
    };
    EXPECT_LT(CompareKeys(FieldType::Int32, i32(-1).data(), i32(1).data(), 4), 0);
    EXPECT_GT(CompareKeys(FieldType::Int32, i32(256).data(), i32(1).data(), 4), 0);
    EXPECT_EQ(CompareKeys(FieldType::Int32, i32(7).data(), i32(7).data(), 4), 0);
    // Text keys compare only up to the first NUL within the 4 bytes. The 0xE1 byte ranking above
    // 'b' shows the bytes are compared unsigned.
    const unsigned char a[4] = {'a', 0, 'x', 'y'}, b[4] = {'a', 0, 'z', 'z'}, c[4] = {0xE1, 0, 0, 0},
                        d[4] = {'b', 0, 0, 0};
    EXPECT_EQ(CompareKeys(FieldType::Text, a, b, 4), 0);  // bytes after the NUL do not count
    EXPECT_GT(CompareKeys(FieldType::Text, c, d, 4), 0);  // bytes compare unsigned
    EXPECT_LT(CompareKeys(FieldType::Text, a, d, 4), 0);
}

TEST(Writer, RefusesADuplicateOfAUniqueKeyAndLeavesNothing)
{
    TempDir dir;
    std::unique_ptr<DatabaseWriter> w;
    ASSERT_EQ(DatabaseWriter::Create(dir.file("dup"), TestSpec(), &w), S_OKAY);
    Item a = MakeItem(1, 1, "a"), b = MakeItem(1, 2, "b");
    // Both stores succeed even though the unique key repeats. The duplicate only shows up at
    // Close, which returns S_DUPLICATE.
    ASSERT_EQ(w->Store(kItem, &a), S_OKAY);
    ASSERT_EQ(w->Store(kItem, &b), S_OKAY);
    // An unknown record type is refused at Store time.
    EXPECT_EQ(w->Store(12345, &a), S_BADTYPE);
    EXPECT_EQ(w->Close(), S_DUPLICATE);
    w.reset();
    // After the failed Close nothing is written, not even temporary files, so the directory
    // returned by dir.file("") is empty.
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(dir.file(""))));
}

TEST(Writer, ReplacesAnOldDatabaseOnlyWhenClosed)
{
    TempDir dir;
    WriteTestDb(dir.file("db"), {MakeItem(1, 1, "old")});
    // Snapshot of the old data file, for comparing while the writer is open and after it is
    // abandoned.
    std::string before = ReadFile(dir.file("test.d1"));
    {
        std::unique_ptr<DatabaseWriter> w;
        ASSERT_EQ(DatabaseWriter::Create(dir.file("db"), TestSpec(), &w), S_OKAY);
        Item n = MakeItem(2, 2, "new");
        ASSERT_EQ(w->Store(kItem, &n), S_OKAY);
        EXPECT_EQ(ReadFile(dir.file("test.d1")), before);
    }  // abandoned
    EXPECT_EQ(ReadFile(dir.file("test.d1")), before);
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.file("")))
        files += e.is_regular_file();
    // Six regular files means the old database stands as it was and the abandoned writer left no
    // temporary file behind.
    EXPECT_EQ(files, 6);  // no temporary file left
}
