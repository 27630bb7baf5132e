/*
 * Tests how RDMSession forwards its settings to the database runtime, nests opens and closes, and
 * keeps its numbered table of open databases. Each test observes the runtime through an
 * rdm::CallLog that an rdm::ScopedCallObserver fills only while it is in scope, so a test can
 * check which runtime functions ran, in what order and with which arguments. Database files come
 * from the fixture's WriteLockDb inside a TempDir. The cross-process test forks a child that holds
 * a shared open while the parent tries an exclusive one. The last test checks DbBaseName, which
 * derives a default short name from a path.
 */
#include "db_fixture.h"
#include "dbaccess/rdm_db.h"
#include "dbaccess/rdm_session.h"
#include "platform/rdm/observer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>

using namespace dbtest;
using rdm::Call;

namespace {

// Maps each recorded call to its runtime function name, in recorded order, so that one EXPECT_EQ
// can compare a whole call sequence.
std::vector<std::string> CallNames(const rdm::CallLog& log)
{
    std::vector<std::string> names;
    for (const rdm::CallRecord& c : log.calls)
        names.push_back(rdm::CallName(c.call));
    return names;
}

}  // namespace

TEST(RDMSessionOpen, SettingsGoToTheRuntimeInOrder)
{
    RDMSession session;
    session.ctbPath = "/db";
    session.tafPath = "/db/vista.taf";
    session.userId = "anna";
    session.lockComm = "tcp";
    session.lockManager = "lm";
    rdm::CallLog log;
    {
        // The observer lives only for this block, so the log holds exactly Open's calls and the
        // Close below adds nothing to it.
        rdm::ScopedCallObserver scope(&log);
        ASSERT_TRUE(session.Open());
    }
    // The task is opened and the error callback installed before any path, user or lock setting is
    // passed. This fixes the indexes used below: 5 is dt_lockcomm and 6 is dt_lockmgr.
    EXPECT_EQ(CallNames(log), (std::vector<std::string>{"dt_opentask", "RdmSetErrorCallback", "dt_ctbpath", "dt_dbtaf",
                                                        "dt_dbuserid", "dt_lockcomm", "dt_lockmgr"}));
    EXPECT_EQ(log.calls[5].arg, 6);  // a lower-case tcp is TCP
    EXPECT_EQ(log.calls[6].text, "lm");
    // After Open the session's task handle points at its own embedded task record.
    EXPECT_EQ(session.task, &session.taskRecord);
    EXPECT_EQ(session.errorCallback, &DbErrorCallback);
    session.Close();
}

// Lock communication names are matched without case but otherwise exactly, so "TCP " with a
// trailing space is refused. An empty setting leaves dt_lockcomm uncalled.
TEST(RDMSessionOpen, LockCommunicationKinds)
{
    struct Case {
        const char* setting;
        bool opens;
        // Expected argument of dt_lockcomm, as the test's table gives it.
        long kind;  // 0: dt_lockcomm not called
    };
    const Case cases[] = {
        {"INTERNAL", true, 3}, {"Internal", true, 3}, {"TCP", true, 6},
        {"tcp", true, 6},      {"", true, 0},  // empty: the runtime's default
        {"NETBIOS", false, 0}, {"SPX", false, 0},     {"TCP ", false, 0},
    };
    for (const Case& c : cases) {
        RDMSession session;
        session.lockComm = c.setting;
        rdm::CallLog log;
        bool opened;
        {
            rdm::ScopedCallObserver scope(&log);
            opened = session.Open();
        }
        EXPECT_EQ(opened, c.opens) << c.setting;
        EXPECT_EQ(log.Count(Call::LockComm), c.kind ? 1 : 0) << c.setting;
        if (c.kind) {
            // Only lockComm is set here, and no path, user or lock manager call happens, so
            // dt_lockcomm is the third call, after dt_opentask and RdmSetErrorCallback.
            EXPECT_EQ(log.calls[2].arg, c.kind) << c.setting;
        }
        // A refused kind makes Open undo itself: the task it already opened is closed again as the
        // last call, the handle is cleared, and status and message are left set.
        if (!c.opens) {
            EXPECT_EQ(session.status, -53) << c.setting;
            EXPECT_EQ(session.error.message, "lockcomm error") << c.setting;
            EXPECT_EQ(session.task, nullptr) << c.setting;
            EXPECT_FALSE(session.IsOpen()) << c.setting;
            EXPECT_EQ(log.calls.back().call, Call::CloseTask) << c.setting;
        }
        session.Close();
    }
}

// Open and Close nest by openCount. Only the first Open calls dt_opentask. Only the Close that
// brings the count to zero calls dt_close and dt_closetask and clears the task.
TEST(RDMSessionOpen, NestingCountsOpensAndCloses)
{
    RDMSession session;
    rdm::CallLog log;
    rdm::ScopedCallObserver scope(&log);
    ASSERT_TRUE(session.Open());
    ASSERT_TRUE(session.Open());
    EXPECT_EQ(session.openCount, 2);
    EXPECT_EQ(log.Count(Call::OpenTask), 1);
    EXPECT_TRUE(session.Close());
    EXPECT_TRUE(session.IsOpen());
    EXPECT_EQ(log.Count(Call::CloseTask), 0);
    EXPECT_TRUE(session.Close());
    EXPECT_FALSE(session.IsOpen());
    EXPECT_EQ(log.Count(Call::Close), 1);
    EXPECT_EQ(log.Count(Call::CloseTask), 1);
    EXPECT_EQ(session.task, nullptr);
    // A close of a closed session leaves it closed and calls nothing.
    std::size_t calls = log.calls.size();
    // Close at a count of zero still reports success, keeps the count at 0 instead of going
    // negative, and makes no runtime call. A later Open starts again from 1.
    EXPECT_TRUE(session.Close());
    EXPECT_EQ(session.openCount, 0);
    EXPECT_EQ(log.calls.size(), calls);
    ASSERT_TRUE(session.Open());
    EXPECT_EQ(session.openCount, 1);
    session.Close();
}

// On Close the transaction file is removed only when lockComm is exactly "INTERNAL". This
// comparison keeps case, unlike Open, which accepts "Internal" as the same kind.
TEST(RDMSessionClose, TransactionFileDeletedOnlyForInternal)
{
    struct Case {
        const char* lockComm;
        bool deleted;
    };
    const Case cases[] = {{"INTERNAL", true}, {"internal", false}, {"Internal", false}, {"TCP", false}};
    for (const Case& c : cases) {
        TempDir dir;
        RDMSession session;
        session.lockComm = c.lockComm;
        session.tafPath = dir.file("vista.taf");
        std::ofstream(session.tafPath) << "taf";
        ASSERT_TRUE(session.Open());
        session.Close();
        // deleted is true exactly when the file no longer exists after Close.
        EXPECT_EQ(!std::filesystem::exists(session.tafPath), c.deleted) << c.lockComm;
    }
    // Without a task nothing is deleted; a folder of that name stays.
    TempDir dir;
    RDMSession session;
    session.tafPath = dir.file("vista.taf");
    std::ofstream(session.tafPath) << "taf";
    // Close on a session that never opened a task leaves the file alone.
    session.Close();
    EXPECT_TRUE(std::filesystem::exists(session.tafPath));
    std::filesystem::remove(session.tafPath);
    // A directory at the transaction file's path survives an INTERNAL-less open and close as well.
    std::filesystem::create_directory(session.tafPath);
    ASSERT_TRUE(session.Open());
    session.Close();
    EXPECT_TRUE(std::filesystem::is_directory(session.tafPath));

    // A transaction file that its mode bits keep from reading or writing stays, also for root.
    for (const mode_t mode : {0400, 0200, 0444, 0000}) {
        TempDir modeDir;
        RDMSession modeSession;
        modeSession.lockComm = "INTERNAL";
        modeSession.tafPath = modeDir.file("vista.taf");
        std::ofstream(modeSession.tafPath) << "taf";
        ::chmod(modeSession.tafPath.c_str(), mode);
        // The mode is set before Open; every mode in the list must leave the file in place after
        // Close.
        ASSERT_TRUE(modeSession.Open());
        modeSession.Close();
        EXPECT_TRUE(std::filesystem::exists(modeSession.tafPath)) << std::oct << mode;
    }
}

// The first database of an empty table goes through dt_open and later ones through dt_iopen. Each
// database is numbered by its table position. A null short name becomes DbBaseName of the path, so
// "one/first" gives "first".
TEST(RDMSessionDatabases, SecondDatabaseIsIopenedAndMovesDown)
{
    TempDir dir;
    std::filesystem::create_directories(dir.file("one"));
    std::filesystem::create_directories(dir.file("two"));
    WriteLockDb(dir.file("one/first"), {1});
    WriteLockDb(dir.file("two/second.db"), {2});
    RDMSession session;
    session.openMode = 'x';
    ASSERT_TRUE(session.Open());
    rdm::CallLog log;
    rdm::ScopedCallObserver scope(&log);
    RDMDb* first = session.OpenDatabase(dir.file("one/first").c_str(), nullptr, true);
    RDMDb* second = session.OpenDatabase(dir.file("two/second.db").c_str(), "masodik", true);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(CallNames(log), (std::vector<std::string>{"dt_open", "dt_iopen"}));
    // The runtime gets the session's openMode character as the open mode.
    EXPECT_EQ(log.calls[0].mode, "x");
    EXPECT_EQ(first->Number(), 0);
    EXPECT_EQ(second->Number(), 1);
    EXPECT_EQ(first->ShortName(), "first");
    EXPECT_EQ(second->ShortName(), "masodik");
    EXPECT_EQ(session.dbTable[1].shortName, "masodik");
    EXPECT_EQ(session.dbTable[1].openName, dir.file("two/second.db"));
    // FindDatabase compares the full open name, so the same path without ".db" is not found.
    EXPECT_EQ(session.FindDatabase(dir.file("two/second.db")), second);
    EXPECT_EQ(session.FindDatabase(dir.file("two/second")), nullptr);

    // The same open name again: refused without a runtime call.
    log.calls.clear();
    // A duplicate open name is refused before any runtime call, even under a different short name.
    EXPECT_EQ(session.OpenDatabase(dir.file("one/first").c_str(), "other", true), nullptr);
    EXPECT_TRUE(log.calls.empty());

    // Removing entry 0 shifts the later entry down, empties the freed last slot and renumbers the
    // moved database.
    session.DeleteDatabase(first);
    EXPECT_EQ(session.dbCount, 1);
    EXPECT_EQ(session.dbTable[0].db, second);
    EXPECT_EQ(session.dbTable[1].db, nullptr);
    EXPECT_EQ(second->Number(), 0);
    // The runtime knows it by 0 as well.
    std::int32_t value = 0;
    // Reading through the renumbered handle returns the value 2 written into second.db. This shows
    // the runtime now addresses that database by number 0 too.
    ASSERT_EQ(second->KeyFirst(5000), 0);
    ASSERT_EQ(second->RecRead(&value), 0);
    EXPECT_EQ(value, 2);
    // Only the first database of an empty table is opened with dt_open.
    session.DeleteDatabase(second);
    // With the table empty again, the next open uses dt_open again rather than dt_iopen.
    RDMDb* again = session.OpenDatabase(dir.file("one/first").c_str(), nullptr, true);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(log.calls.back().call, Call::Open);
    // CloseDatabaseAt drops the entry from the table; the object itself is deleted by the test
    // below.
    session.CloseDatabaseAt(0);
    EXPECT_EQ(session.dbCount, 0);
    delete again;  // closed, no longer owned by the table
    session.Close();
}

TEST(RDMSessionDatabases, FailedOpenLeavesNothing)
{
    TempDir dir;
    RDMSession session;
    ASSERT_TRUE(session.Open());
    // A failed open keeps the runtime's status on the session and adds no table entry.
    EXPECT_EQ(session.OpenDatabase(dir.file("missing").c_str(), nullptr, true), nullptr);
    EXPECT_EQ(session.status, rdm::S_NOFILE);
    EXPECT_EQ(session.dbCount, 0);
    session.Close();
    // Without a task the runtime refuses.
    EXPECT_EQ(session.OpenDatabase(dir.file("missing").c_str(), nullptr, true), nullptr);
    // Once the task is closed, the runtime itself rejects the open with S_BADTASK.
    EXPECT_EQ(session.status, rdm::S_BADTASK);
}

// The child opens the database shared and reports the result through the ready pipe. It then
// blocks reading the done pipe, so it keeps its open until the parent closes the write end. An
// exclusive open in the parent must then fail after exactly ten dt_open attempts.
TEST(RDMSessionDatabases, ExclusiveOpenAgainstASharedOneTriesTenTimes)
{
    TempDir dir;
    std::string name = dir.file("shared");
    WriteLockDb(name);
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        close(done[1]);
        RDMSession other;
        bool ok = other.Open() && other.OpenDatabase(name.c_str(), nullptr, true);
        char c = ok ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(done[0], &c, 1);
        // _exit ends the forked copy of the test process without running its exit handlers or
        // static destructors.
        _exit(0);
    }
    close(ready[1]);
    close(done[0]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');

    // A shared open beside the other process's is granted.
    RDMSession shared;
    ASSERT_TRUE(shared.Open());
    RDMDb* db = shared.OpenDatabase(name.c_str(), nullptr, true);
    EXPECT_NE(db, nullptr);
    shared.DeleteDatabase(db);
    shared.Close();

    RDMSession exclusive;
    exclusive.openMode = 'x';
    ASSERT_TRUE(exclusive.Open());
    rdm::CallLog log;
    {
        rdm::ScopedCallObserver scope(&log);
        // The session retries the refused exclusive open, so the log shows ten dt_open calls for
        // one OpenDatabase.
        EXPECT_EQ(exclusive.OpenDatabase(name.c_str(), nullptr, true), nullptr);
    }
    EXPECT_EQ(exclusive.status, 5);
    EXPECT_EQ(log.Count(Call::Open), 10);
    EXPECT_EQ(exclusive.dbCount, 0);
    exclusive.Close();

    // Closing the write end makes the child's read return, so it exits and waitpid can reap it.
    close(done[1]);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
}

// The table grows in steps of ten: registering 11 databases yields capacity 20, and the vector is
// resized to match. Unregistering shifts later entries down, renumbers them, and returns the
// removed index.
TEST(RDMSessionTable, GrowsByTenAndRenumbersOnUnregister)
{
    RDMSession session;
    std::vector<RDMDb*> dbs;
    for (int i = 0; i < 11; ++i) {
        std::string name = "db" + std::to_string(i);
        auto* db = new RDMDb(&session, i, name.c_str(), nullptr);
        EXPECT_EQ(session.RegisterDatabase(db), i);
        dbs.push_back(db);
    }
    EXPECT_EQ(session.dbCapacity, 20);
    EXPECT_EQ(session.dbTable.size(), 20u);
    EXPECT_EQ(session.dbCount, 11);
    EXPECT_EQ(session.UnregisterDatabase(dbs[3]), 3);
    EXPECT_EQ(session.dbCount, 10);
    EXPECT_EQ(session.dbTable[3].db, dbs[4]);
    EXPECT_EQ(session.dbTable[3].openName, "db4");
    // dbs[10] was at index 10 and moves to 9 once index 3 is removed.
    EXPECT_EQ(dbs[10]->Number(), 9);
    EXPECT_EQ(session.dbTable[10].db, nullptr);
    // Not in the table (any more), or never numbered: -1.
    EXPECT_EQ(session.UnregisterDatabase(dbs[3]), -1);
    RDMDb stray(&session, kRdmNoNumber, "x", nullptr);
    EXPECT_EQ(session.UnregisterDatabase(&stray), -1);
    RDMDb negative(&session, -1, "x", nullptr);
    EXPECT_EQ(session.UnregisterDatabase(&negative), -1);
    delete dbs[3];
    // The task is closed: CloseDatabaseAt does nothing.
    EXPECT_TRUE(session.CloseDatabaseAt(0));
    EXPECT_EQ(session.dbCount, 10);
    EXPECT_TRUE(session.ReleaseDatabase(0));
}  // the session deletes the ten still registered

// DbBaseName cuts at the last backslash if there is one, otherwise at the last slash, then drops
// the text from the last dot. Dots in folders do not count, so "C:\x.y\name" gives "name". A
// trailing separator leaves "".
TEST(DbBaseName, CutsFoldersAndTheLastExtension)
{
    struct Case {
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {"C:\\DB\\ceg1\\fokonyv", "fokonyv"},
        {"a.b.c", "a.b"},
        {"name", "name"},
        {"/db/trazosys/trazosys.dbd", "trazosys"},
        {"C:\\x.y\\name", "name"},
        {"dir\\sub/x.y", "sub/x"},  // a "\" wins over any "/"
        {"folder/", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DbBaseName(c.path), c.name) << c.path;
}
