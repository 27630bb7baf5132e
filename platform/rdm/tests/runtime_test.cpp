/*
 * Exercises the rdm runtime against databases that DatabaseWriter writes into each test's
 * temporary folder. RuntimeTest's SetUp writes the four sample items and two notes under the stem
 * "test". Most tests open that database in a fresh Task, lock what they read unless the mode is
 * exclusive, and then check key walks, record walks and status codes. Other tests write their own
 * databases beside it, damage its files, or rewrite it to check that owner and mode survive. The
 * error callback and the call observer are checked by recording what they hear during a short run
 * of calls.
 */
#include "platform/rdm/format.h"
#include "platform/rdm/observer.h"
#include "platform/rdm/rdm.h"
#include "rdm_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace rdm;
using namespace rdmtest;

namespace {

// Items stored out of key order; two share group 7 and the name "b".
std::vector<Item> SampleItems()
{
    // Store order fixes the slot addresses: slot 0 is id 30, slot 1 is id 10, slot 2 is id -5 and
    // slot 3 is id 20. The expected walks below are derived from these.
    return {MakeItem(30, 7, "c"), MakeItem(10, 9, "b"), MakeItem(-5, 7, "ab"), MakeItem(20, 1, "b")};
}

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        name = dir.file("test");
        // Notes 100 and 200 go to the note file, so both record types hold records.
        WriteTestDb(name, SampleItems(), {100, 200});
    }

    // Walks a key with dt_keyfrst/dt_keynext and reads each record.
    std::vector<Item> WalkKey(DB_TASK* task, int dbn, long field)
    {
        std::vector<Item> out;
        // The loop ends on the first status other than S_OKAY, normally S_NOTFOUND at the key's
        // end, so an error status also just ends the walk with what was read so far.
        for (int s = dt_keyfrst(field, task, dbn); s == S_OKAY; s = dt_keynext(field, task, dbn)) {
            Item item{};
            EXPECT_EQ(dt_recread(&item, task, dbn), S_OKAY);
            out.push_back(item);
        }
        return out;
    }

    static std::vector<std::int32_t> Ids(const std::vector<Item>& items)
    {
        std::vector<std::int32_t> ids;
        for (const Item& i : items)
            ids.push_back(i.id);
        return ids;
    }

    TempDir dir;
    std::string name;
};

}  // namespace

TEST_F(RuntimeTest, KeysWalkInKeyOrderAndRecordsInStoreOrder)
{
    Task t;
    ASSERT_EQ(dt_open(name.c_str(), "s", t.get()), S_OKAY);
    lock_request locks[] = {{kItem, 'r'}, {kNote, 'r'}};
    // In mode "s" reads need locks on both record types; without the note lock dt_recfrst(kNote)
    // would give S_NOTLOCKED, as WrongArgumentsGiveTheirStatus checks.
    ASSERT_EQ(dt_lock(2, locks, t.get(), 0), S_OKAY);

    // Ids sort -5 first, as signed values. Group key: group 1 (id 20), then group 7 in slot order
    // (slot 0 id 30, slot 2 id -5), then group 9 (id 10).
    EXPECT_EQ(Ids(WalkKey(t.get(), 0, kIdKey)), (std::vector<std::int32_t>{-5, 10, 20, 30}));
    // Equal keys keep the order of their records.
    EXPECT_EQ(Ids(WalkKey(t.get(), 0, kGroupKey)), (std::vector<std::int32_t>{20, 30, -5, 10}));
    // Names sort "ab" (id -5), then the two "b" in slot order (slot 1 id 10, slot 3 id 20), then
    // "c" (id 30).
    EXPECT_EQ(Ids(WalkKey(t.get(), 0, kNameKey)), (std::vector<std::int32_t>{-5, 10, 20, 30}));

    std::vector<std::int32_t> ids;
    for (int s = dt_recfrst(kItem, t.get(), 0); s == S_OKAY; s = dt_recnext(t.get(), 0)) {
        Item item{};
        ASSERT_EQ(dt_recread(&item, t.get(), 0), S_OKAY);
        ids.push_back(item.id);
    }
    // The record walk follows slot order, which is store order.
    EXPECT_EQ(ids, (std::vector<std::int32_t>{30, 10, -5, 20}));

    std::int32_t note = 0;
    ASSERT_EQ(dt_recfrst(kNote, t.get(), 0), S_OKAY);
    ASSERT_EQ(dt_recread(&note, t.get(), 0), S_OKAY);
    EXPECT_EQ(note, 100);
    // The record type of the current record decides what dt_recnext steps through.
    ASSERT_EQ(dt_recnext(t.get(), 0), S_OKAY);
    ASSERT_EQ(dt_recread(&note, t.get(), 0), S_OKAY);
    EXPECT_EQ(note, 200);
    // After the second note the walk ends with S_NOTFOUND; it does not go on into the item
    // records.
    EXPECT_EQ(dt_recnext(t.get(), 0), S_NOTFOUND);
}

TEST_F(RuntimeTest, EndOfKeyStaysTheEnd)
{
    Task t;
    // Mode "x" needs no locks, so no dt_lock call precedes the reads.
    ASSERT_EQ(dt_open(name.c_str(), "x", t.get()), S_OKAY);
    // A key never positioned starts at its first entry.
    Item item{};
    ASSERT_EQ(dt_keynext(kIdKey, t.get(), 0), S_OKAY);
    ASSERT_EQ(dt_recread(&item, t.get(), 0), S_OKAY);
    EXPECT_EQ(item.id, -5);
    // Three more steps reach ids 10, 20 and 30, the last of the four entries.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(dt_keynext(kIdKey, t.get(), 0), S_OKAY);
    EXPECT_EQ(dt_keynext(kIdKey, t.get(), 0), S_NOTFOUND);
    EXPECT_EQ(dt_keynext(kIdKey, t.get(), 0), S_NOTFOUND);
    // The current record is still the last one reached.
    ASSERT_EQ(dt_recread(&item, t.get(), 0), S_OKAY);
    EXPECT_EQ(item.id, 30);
    // Each key keeps its own position.
    ASSERT_EQ(dt_keyfrst(kGroupKey, t.get(), 0), S_OKAY);
    // dt_keyfrst on the group key leaves the id key at its end, so dt_keynext on the id key still
    // reports S_NOTFOUND.
    EXPECT_EQ(dt_keynext(kIdKey, t.get(), 0), S_NOTFOUND);
}

TEST_F(RuntimeTest, EmptyDatabaseAndFreedSlots)
{
    std::string other = dir.file("other");
    std::unique_ptr<DatabaseWriter> w;
    ASSERT_EQ(DatabaseWriter::Create(other, TestSpec(), &w), S_OKAY);
    // The writer is dropped without Close, so its destructor unlinks its temporaries and no
    // database files appear. The next line then writes an empty database at the same path.
    w.reset();  // abandoned: nothing there
    WriteTestDb(other, {});
    Task t;
    ASSERT_EQ(dt_open(other.c_str(), "o", t.get()), S_OKAY);
    // With no items, both key calls and the record walk find nothing. Since no record ever became
    // current, reading and stepping give S_NOCR.
    EXPECT_EQ(dt_keyfrst(kIdKey, t.get(), 0), S_NOTFOUND);
    EXPECT_EQ(dt_keynext(kIdKey, t.get(), 0), S_NOTFOUND);
    EXPECT_EQ(dt_recfrst(kItem, t.get(), 0), S_NOTFOUND);
    Item item{};
    EXPECT_EQ(dt_recread(&item, t.get(), 0), S_NOCR);
    EXPECT_EQ(dt_recnext(t.get(), 0), S_NOCR);
    // The Task itself stays open and is reused to open the rewritten database below.
    ASSERT_EQ(dt_close(t.get()), S_OKAY);

    // Freed slots are skipped by the record walk and have no keys.
    ASSERT_EQ(DatabaseWriter::Create(other, TestSpec(), &w), S_OKAY);
    std::uint32_t address = 0;
    for (const Item& i : SampleItems())
        ASSERT_EQ(w->Store(kItem, &i, &address), S_OKAY);
    // Store reports the slot of each record, so after four items the last address is 3.
    EXPECT_EQ(address, 3u);
    // Slots 0 and 2 hold ids 30 and -5; freeing them leaves ids 10 and 20 in slots 1 and 3.
    ASSERT_EQ(w->Delete(kItem, 0), S_OKAY);
    ASSERT_EQ(w->Delete(kItem, 2), S_OKAY);
    // A slot that is already freed and an address at or past the count, which is 4 here, both give
    // S_NOTFOUND.
    EXPECT_EQ(w->Delete(kItem, 2), S_NOTFOUND);
    EXPECT_EQ(w->Delete(kItem, 4), S_NOTFOUND);
    ASSERT_EQ(w->Close(), S_OKAY);
    ASSERT_EQ(dt_open(other.c_str(), "o", t.get()), S_OKAY);
    // Close drops the key entries of freed slots, so the id key holds only 10 and 20.
    EXPECT_EQ(Ids(WalkKey(t.get(), 0, kIdKey)), (std::vector<std::int32_t>{10, 20}));
    std::vector<std::int32_t> ids;
    // The walk skips slots 0 and 2 and visits slot 1 (id 10), then slot 3 (id 20).
    for (int s = dt_recfrst(kItem, t.get(), 0); s == S_OKAY; s = dt_recnext(t.get(), 0)) {
        Item i{};
        dt_recread(&i, t.get(), 0);
        ids.push_back(i.id);
    }
    EXPECT_EQ(ids, (std::vector<std::int32_t>{10, 20}));
}

TEST_F(RuntimeTest, RewrittenDatabaseKeepsItsFilesOwnerAndMode)
{
    // As root the files can belong to another user, who must still own them afterwards.
    const bool asRoot = ::geteuid() == 0;
    constexpr uid_t kNobody = 65534;
    std::vector<std::string> files;
    // Every file that SetUp wrote gets mode 0640 and, when running as root, owner kNobody. Without
    // root the chown is skipped and only the mode is checked.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        files.push_back(entry.path().string());
        ASSERT_EQ(::chmod(files.back().c_str(), 0640), 0);
        ASSERT_TRUE(!asRoot || ::chown(files.back().c_str(), kNobody, kNobody) == 0);
    }
    ASSERT_GE(files.size(), 3u);  // the dictionary, the data and a key file
    // The rewrite renames new temporaries over these paths; the loop below checks that each new
    // file took the old file's mode and owner.
    WriteTestDb(name, SampleItems(), {100});
    for (const std::string& file : files) {
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
        // Only the permission bits are compared; masking with 07777 drops the file type bits.
        EXPECT_EQ(st.st_mode & 07777, 0640u) << file;
        if (asRoot) {
            EXPECT_EQ(st.st_uid, kNobody) << file;
        }
    }
}

TEST_F(RuntimeTest, WrongArgumentsGiveTheirStatus)
{
    Task t;
    ASSERT_EQ(dt_open(name.c_str(), "s", t.get()), S_OKAY);
    ASSERT_EQ(LockOne(t.get(), 0, kItem, 'r'), S_OKAY);
    Item item{};
    // A task record that dt_opentask never filled is refused with S_BADTASK, as is a null pointer.
    DB_TASK zero{};
    struct Case {
        const char* what;
        int status;
        int expected;
    };
    // A braced initializer list evaluates its elements in order, so each call sees the state the
    // earlier ones left. The read-before-position case must therefore precede the null-buffer
    // case, whose comma expression first positions the id key so that only the null buffer is
    // wrong.
    const Case cases[] = {
        {"zeroed task record", dt_keyfrst(kIdKey, &zero, 0), S_BADTASK},
        {"null task record", dt_recfrst(kItem, nullptr, 0), S_BADTASK},
        {"database number 1", dt_keyfrst(kIdKey, t.get(), 1), S_BADDB},
        {"database number -1", dt_recread(&item, t.get(), -1), S_BADDB},
        {"unknown key field", dt_keyfrst(1003, t.get(), 0), S_BADTYPE},
        {"field that is no key", dt_keyfrst(2000, t.get(), 0), S_BADTYPE},
        {"negative field", dt_keynext(-1000, t.get(), 0), S_BADTYPE},
        {"huge field", dt_keynext(0x7FFFFFFFFFL, t.get(), 0), S_BADTYPE},
        {"unknown record type", dt_recfrst(10003, t.get(), 0), S_BADTYPE},
        {"read before a position", dt_recread(&item, t.get(), 0), S_NOCR},
        {"record type not locked", dt_recfrst(kNote, t.get(), 0), S_NOTLOCKED},
        {"second dt_open", dt_open(name.c_str(), "s", t.get()), S_DBOPEN},
        {"null buffer", (dt_keyfrst(kIdKey, t.get(), 0), dt_recread(nullptr, t.get(), 0)), S_BADPARAM},
        {"lock kind 4", dt_lockcomm(4, t.get()), S_BADPARAM},
        {"null path", dt_ctbpath(nullptr, t.get()), S_BADPARAM},
        {"opentask on an open task", dt_opentask(t.get()), S_BADPARAM},
        {"missing database", dt_iopen(dir.file("none").c_str(), t.get()), S_NOFILE},
        {"a folder as database", dt_iopen(dir.file("").c_str(), t.get()), S_NOFILE},
    };
    // Field numbers are (type - kFirstRecordType) * 1000 plus the field index. With id at 1000,
    // the item's fields are 1000 to 1002, so 1003 is past them, and 2000 is the note's value
    // field, which has no key.
    for (const Case& c : cases)
        EXPECT_EQ(c.status, c.expected) << c.what;

    Task u;
    // Modes such as "r" or "sx", and a null or empty path, all give S_BADPARAM.
    EXPECT_EQ(dt_open(name.c_str(), "r", u.get()), S_BADPARAM);
    EXPECT_EQ(dt_open(name.c_str(), "sx", u.get()), S_BADPARAM);
    EXPECT_EQ(dt_open(nullptr, "s", u.get()), S_BADPARAM);
    EXPECT_EQ(dt_open("", "s", u.get()), S_BADPARAM);

    // A closed task's record is refused, also after the entry was taken by a new task.
    DB_TASK old = *u.get();
    // old holds the record's bytes from before the close. It is refused both before and after w
    // opens a task that may take the freed entry.
    ASSERT_EQ(dt_closetask(u.get()), S_OKAY);
    EXPECT_EQ(dt_close(&old), S_BADTASK);
    Task w;
    EXPECT_EQ(dt_close(&old), S_BADTASK);
    // A live task with no database open closes with S_OKAY.
    EXPECT_EQ(dt_close(w.get()), S_OKAY);
}

TEST_F(RuntimeTest, NumbersMoveDownAfterAClose)
{
    std::string second = dir.file("second/test");
    std::filesystem::create_directory(dir.file("second"));
    WriteTestDb(second, {MakeItem(99, 1, "z")});
    Task t;
    ASSERT_EQ(dt_open(name.c_str(), "x", t.get()), S_OKAY);
    // The second database gets number 1, after the one that dt_open opened as 0.
    ASSERT_EQ(dt_iopen(second.c_str(), t.get()), S_OKAY);
    ASSERT_EQ(dt_keyfrst(kIdKey, t.get(), 1), S_OKAY);
    // Closing database 0 moves the rest down, so the key position set on database 1 now belongs to
    // database 0.
    ASSERT_EQ(dt_iclose(t.get(), 0), S_OKAY);
    Item item{};
    // Database 1 is now 0; its position survived.
    ASSERT_EQ(dt_recread(&item, t.get(), 0), S_OKAY);
    EXPECT_EQ(item.id, 99);
    // Only one database is open now, so number 1 is out of range.
    EXPECT_EQ(dt_recread(&item, t.get(), 1), S_BADDB);
    // dt_iopen follows dt_open's mode: exclusive needs no locks.
    EXPECT_EQ(dt_recfrst(kItem, t.get(), 0), S_OKAY);
    EXPECT_EQ(dt_iclose(t.get(), 0), S_OKAY);
    // The second dt_iclose leaves no database open, so another close of number 0 gives S_BADDB.
    EXPECT_EQ(dt_iclose(t.get(), 0), S_BADDB);
}

TEST_F(RuntimeTest, ErrorCallbackHearsOfFailuresOnly)
{
    // The callback is a lambda without captures, convertible to a plain function pointer, so it
    // records into a static vector. clear() empties it in case the test runs again.
    static std::vector<std::pair<long, std::string>> heard;
    heard.clear();
    Task t;
    ASSERT_EQ(RdmSetErrorCallback([](long status, const char* text) { heard.emplace_back(status, text); }, t.get()),
              S_OKAY);
    ASSERT_EQ(dt_open(name.c_str(), "s", t.get()), S_OKAY);
    EXPECT_EQ(dt_keyfrst(kIdKey, t.get(), 0), S_NOTLOCKED);
    ASSERT_EQ(LockOne(t.get(), 0, kItem, 'r'), S_OKAY);
    // The walk ends in S_NOTFOUND, which the callback does not hear: only two failures are
    // recorded.
    while (dt_keynext(kIdKey, t.get(), 0) == S_OKAY) {
    }
    EXPECT_EQ(dt_iopen(dir.file("gone").c_str(), t.get()), S_NOFILE);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].first, S_NOTLOCKED);
    EXPECT_EQ(heard[1].first, S_NOFILE);
    // The message names the missing dictionary file, the stem with ".dbd", the name the writer's
    // Close gives it.
    EXPECT_NE(heard[1].second.find("gone.dbd"), std::string::npos);
    // A null task record is refused with S_BADTASK.
    EXPECT_EQ(RdmSetErrorCallback(nullptr, nullptr), S_BADTASK);
}

TEST_F(RuntimeTest, ObserverSeesCallsWithArguments)
{
    CallLog log;
    {
        // t is declared after scope, so t is destroyed first and its dt_closetask is still
        // recorded. The seven calls are opentask, open, lock, recfree, two setfrees and closetask.
        ScopedCallObserver scope(&log);
        Task t;
        dt_open(name.c_str(), "s", t.get());
        lock_request locks[] = {{kItem, 'r'}, {kItemSet, 'w'}};
        dt_lock(2, locks, t.get(), 0);
        dt_recfree(kItem, t.get(), 0);
        dt_setfree(kItemSet, t.get(), 0);
        dt_setfree(kItem, t.get(), 0);
    }
    dt_opentask(nullptr);  // not observed any more
    ASSERT_EQ(log.calls.size(), 7u);
    EXPECT_EQ(log.calls[0].call, Call::OpenTask);
    EXPECT_EQ(log.calls[1].text, name);
    EXPECT_EQ(log.calls[1].mode, "s");
    EXPECT_EQ(log.calls[2].arg, 2);
    ASSERT_EQ(log.calls[2].requests.size(), 2u);
    EXPECT_EQ(log.calls[2].requests[1].item, kItemSet);
    EXPECT_EQ(log.calls[2].requests[1].type, 'w');
    EXPECT_EQ(log.calls[3].call, Call::RecFree);
    EXPECT_EQ(log.calls[3].status, S_OKAY);
    EXPECT_EQ(log.calls[4].status, S_OKAY);
    EXPECT_EQ(log.calls[5].status, S_BADTYPE);  // a record type is no set
    EXPECT_EQ(log.calls[6].call, Call::CloseTask);
    // The opening and closing calls carry the same task record.
    EXPECT_EQ(log.calls[6].task, log.calls[0].task);
    EXPECT_STREQ(CallName(Call::KeyNext), "dt_keynext");
    EXPECT_EQ(log.Count(Call::RecFree), 1);
}

// Every file of the database, damaged in several ways: the open fails with a status, or, where the
// checksums are sound over wrong content, the read that meets it does.
TEST_F(RuntimeTest, DamagedFilesGiveAStatusNeverACrash)
{
    // The dictionary, the two data files and the three key files named in TestSpec.
    const char* files[] = {"test.dbd", "test.d1", "test.d2", "test.k1", "test.k2", "test.k3"};
    struct Damage {
        const char* what;
        void (*apply)(std::string&);
    };
    const Damage damages[] = {
        {"cut to nothing", [](std::string& f) { f.clear(); }},
        {"cut inside the header", [](std::string& f) { f.resize(30); }},
        {"cut by a byte", [](std::string& f) { f.pop_back(); }},
        {"a byte more", [](std::string& f) { f.push_back('\0'); }},
        {"last byte flipped", [](std::string& f) { f.back() ^= 0x20; }},
        {"header byte flipped", [](std::string& f) { f[9] ^= 0x01; }},
        {"count raised, sealed",
         [](std::string& f) {
             // SealFile recomputes the file's checksum after the change, so this damage passes the
             // checksum and dt_open must still reject it.
             f[24] += 1;
             format::SealFile(reinterpret_cast<unsigned char*>(f.data()), f.size());
         }},
    };
    std::string original[6];
    for (int i = 0; i < 6; ++i)
        original[i] = ReadFile(dir.file(files[i]));
    // Each damage is written and the open must fail. The file is then restored and removed to
    // check S_NOFILE, and restored again so that the next file starts from a sound database.
    for (int i = 0; i < 6; ++i) {
        for (const Damage& d : damages) {
            std::string damaged = original[i];
            d.apply(damaged);
            WriteFile(dir.file(files[i]), damaged);
            Task t;
            EXPECT_EQ(dt_open(name.c_str(), "s", t.get()), S_BADFILE) << files[i] << ": " << d.what;
        }
        WriteFile(dir.file(files[i]), original[i]);
        std::filesystem::remove(dir.file(files[i]));
        Task t;
        EXPECT_EQ(dt_open(name.c_str(), "s", t.get()), S_NOFILE) << files[i] << " missing";
        WriteFile(dir.file(files[i]), original[i]);
    }

    // Sound checksums, wrong content: a key address beyond the data and a slot status of no meaning.
    std::string key = original[3];
    // A key entry is the key bytes followed by the slot address that StoreU32 wrote. The id field
    // is four bytes, so this overwrites the first entry's address (slot 2, id -5) with 77, past
    // the four slots.
    format::StoreU32(reinterpret_cast<unsigned char*>(key.data()) + format::kHeaderSize + 4, 77);
    format::SealFile(reinterpret_cast<unsigned char*>(key.data()), key.size());
    WriteFile(dir.file("test.k1"), key);
    std::string data = original[1];
    format::StoreU32(reinterpret_cast<unsigned char*>(data.data()) + format::kHeaderSize + 20, 9);  // slot 1
    format::SealFile(reinterpret_cast<unsigned char*>(data.data()), data.size());
    WriteFile(dir.file("test.d1"), data);
    Task t;
    ASSERT_EQ(dt_open(name.c_str(), "x", t.get()), S_OKAY);
    // The first id entry now names slot 77, so positioning the key fails.
    EXPECT_EQ(dt_keyfrst(kIdKey, t.get(), 0), S_BADFILE);
    ASSERT_EQ(dt_recfrst(kItem, t.get(), 0), S_OKAY);
    // The record walk starts at slot 0 and meets the changed status on the step to slot 1.
    EXPECT_EQ(dt_recnext(t.get(), 0), S_BADFILE);
    // The group key's last entry is slot 1, whose status is no longer "live": its read fails.
    ASSERT_EQ(dt_keyfrst(kGroupKey, t.get(), 0), S_OKAY);
    Item item{};
    // Group entries run through slots 3, 0, 2 and then 1 (groups 1, 7, 7, 9). Three reads succeed,
    // and the third key step onto slot 1 still succeeds; only the read checks the status.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(dt_recread(&item, t.get(), 0), S_OKAY);
        ASSERT_EQ(dt_keynext(kGroupKey, t.get(), 0), S_OKAY);
    }
    EXPECT_EQ(dt_recread(&item, t.get(), 0), S_BADFILE);
}
