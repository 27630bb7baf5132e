/*
 * Tests TZVSession, which lists an installation's databases from its system database and opens
 * them by module and database code. An Installation fixture writes a product folder with trazo.ini
 * and a system database that holds the given company, database and slot records. Tests read the
 * ini, open the task and the (0,0) system database, then load the list into the session's ordered
 * set. Further tests cover the lookup where a zero code matches anything, the module name and file
 * tables, and SplitText.
 */
#include "dbaccess/tzv_session.h"
#include "db_fixture.h"
#include "dbaccess/rdm_db.h"
#include "dbaccess/rdm_locks.h"
#include "platform/rdm/observer.h"

#include <gtest/gtest.h>

using namespace dbtest;
using TZXDbInfo = TZVSession::TZXDbInfo;

namespace {

// Plain triple of codes for comparing a session's list with an expected vector.
struct Key {
    std::int32_t modul, adatbazis, ceg;
    bool operator==(const Key&) const = default;
};

// Collects the entries' codes in set order, which is ascending by module, database and company
// code.
std::vector<Key> Keys(const TZVSession& session)
{
    std::vector<Key> keys;
    for (const TZXDbInfo& e : session.databases)
        keys.push_back({e.modulkod, e.adatbaziskod, e.cegkod});
    return keys;
}

// gtest finds this PrintTo by argument-dependent lookup and uses it to print a Key when an
// expectation fails.
void PrintTo(const Key& k, std::ostream* os)
{
    *os << "(" << k.modul << "," << k.adatbazis << "," << k.ceg << ")";
}

// Opens the task and the system database of an installation.
void OpenSystem(TZVSession& session, const Installation& inst)
{
    // Order matters: the ini sets the paths and lock settings, the task must be open, and only
    // then can the (0,0) system database be opened.
    ASSERT_TRUE(session.ReadProductIni(inst.folder().c_str()));
    ASSERT_TRUE(session.Open());
    ASSERT_NE(session.OpenModuleDatabase(0, 0), nullptr);
}

}  // namespace

TEST(ReadProductIni, SettingsFromModulok)
{
    TempDir dir;
    TZVSession session;
    // A missing file gives false, yet iniPath is already set to the folder's trazo.ini.
    EXPECT_FALSE(session.ReadProductIni(dir.path().c_str()));  // no file
    EXPECT_EQ(session.iniPath, dir.file("trazo.ini"));

    std::ofstream(dir.file("trazo.ini")) << "[Other]\r\nDBPATH=x\r\n[modulok]\r\n";
    // The settings are assigned only after the section is found, so lockComm keeps its earlier
    // value.
    EXPECT_FALSE(session.ReadProductIni(dir.path().c_str()));  // a section without keys is none
    EXPECT_EQ(session.lockComm, "INTERNAL");

    // Names match without case; values are code page 1250; a Windows path is made native.
    std::ofstream(dir.file("trazo.ini"), std::ios::trunc)
        << win::Utf8ToCp1250("[modulok]\r\ndbpath=C:\\Ügyviteli adatok\\DB\r\nLm_Name=LM1\r\n");
    // openMode is set to 'x' here to show that a successful read always resets it to 's'.
    session.openMode = 'x';
    ASSERT_TRUE(session.ReadProductIni(dir.path().c_str()));
    // dbPath keeps the value as written, while ctbPath is made native, which drops the drive and
    // turns backslashes into slashes.
    EXPECT_EQ(session.dbPath, "C:\\Ügyviteli adatok\\DB");
    EXPECT_EQ(session.ctbPath, "/Ügyviteli adatok/DB");
    EXPECT_EQ(session.tafPath, "/Ügyviteli adatok/DB/vista.taf");
    EXPECT_EQ(session.lockManager, "LM1");
    EXPECT_EQ(session.lockComm, "");  // missing: no kind is set
    EXPECT_EQ(session.openMode, 's');

    // Without DBPATH the paths start at the root, as "\" did.
    std::ofstream(dir.file("trazo.ini"), std::ios::trunc) << "[MODULOK]\r\nTRAZONET=tcp\r\n";
    ASSERT_TRUE(session.ReadProductIni(dir.path().c_str()));
    EXPECT_EQ(session.dbPath, "");
    // An empty DBPATH joined with "\vista.taf" gives the native path "/vista.taf".
    EXPECT_EQ(session.tafPath, "/vista.taf");
    EXPECT_EQ(session.lockComm, "tcp");
}

// The system database comes from the fixed path trazosys/trazosys under dbPath. A second open of
// it is refused because its entry already holds a database, and codes with no entry, such as
// (5,5), are refused outright.
TEST(TZVSessionOpen, SystemDatabaseOnceAndFoundByItsCodes)
{
    Installation inst({CompanyRecord(1, "Egy")}, {DatabaseRecord(3, 1, 1, "Főkönyv", "ceg1\\fokonyv")});
    TZVSession session;
    OpenSystem(session, inst);
    RDMDb* system = session.FindModuleDatabase(0, 0);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->OpenName(), inst.dbPath + "/trazosys/trazosys");
    EXPECT_EQ(system->ShortName(), "");                    // the added entry has no name
    EXPECT_EQ(session.OpenModuleDatabase(0, 0), nullptr);  // already open
    EXPECT_EQ(session.dbCount, 1);
    // The company and database records are not read until LoadDatabaseList, so (3,1) has no entry
    // yet.
    EXPECT_EQ(session.FindModuleDatabase(3, 1), nullptr);  // not in the list yet
    EXPECT_EQ(session.OpenModuleDatabase(5, 5), nullptr);
    session.CloseAllDatabases();
    EXPECT_TRUE(session.databases.empty());
    EXPECT_EQ(session.dbCount, 0);
    session.Close();
}

// Trace of the load: (3,1,2) is added, and (3,1,1) is added too since its company code differs.
// (3,1,0) matches (3,1,1) by its zero company code and is dropped. (0,5,1) matches the system
// entry's zero database code and is dropped. The second (12,4,1) is a duplicate and is dropped.
// Slot 16 and slot -1 are out of range, and module 9 has no entry.
TEST(TZVSessionLoad, ListFollowsTheOrderingRules)
{
    Installation inst(
        {CompanyRecord(1, "Egy"), CompanyRecord(2, "Kettő")},
        {
            DatabaseRecord(3, 1, 2, "Főkönyv B", "ceg2\\fokonyv"),
            DatabaseRecord(3, 1, 1, "Főkönyv A", "ceg1\\fokonyv"),
            DatabaseRecord(3, 1, 0, "Főkönyv 0", "x\\fokonyv"),  // equivalent to both: dropped
            DatabaseRecord(0, 5, 1, "Rendszer", "x\\trazosys"),  // module 0: the system database's
            DatabaseRecord(12, 4, 1, "Bér", "ceg1\\ber", -1), DatabaseRecord(2, 7, 2, "Pénzügy", "ceg2\\penzugy"),
            DatabaseRecord(12, 4, 1, "Bér másik", "ceg1\\ber2"),  // same codes again: dropped
        },
        {{3, 1, 2, 77}, {3, 1, 16, 5}, {3, 1, -1, 5}, {9, 9, 0, 1}, {12, 4, 15, 9}});
    TZVSession session;
    OpenSystem(session, inst);
    ASSERT_TRUE(session.LoadDatabaseList());
    EXPECT_EQ(Keys(session), (std::vector<Key>{{0, 0, 0}, {2, 7, 2}, {3, 1, 1}, {3, 1, 2}, {12, 4, 1}}));
    // A zero company code makes FindEntry return the lowest matching company, (3,1,1).
    auto fokonyv = session.FindEntry(TZXDbInfo(3, 1, 0));
    ASSERT_NE(fokonyv, session.databases.end());
    EXPECT_EQ(fokonyv->cegkod, 1);  // the first of the module and database
    EXPECT_EQ(fokonyv->adatbazisnev, "Főkönyv A");
    EXPECT_EQ(fokonyv->eleresiut, "ceg1\\fokonyv");
    // The slot record (3,1) with slot 2 and value 77 is looked up with a zero company code, so it
    // lands on (3,1,1) and not on (3,1,2).
    EXPECT_EQ(fokonyv->slotValues[2], 77);  // a slot goes to the first entry found
    EXPECT_EQ(std::next(fokonyv)->slotValues[2], 0);
    auto ber = session.FindEntry(TZXDbInfo(12, 0, 0));
    ASSERT_NE(ber, session.databases.end());
    EXPECT_EQ(ber->workstatus, -1);  // the list keeps it; only the selectors skip it
    EXPECT_EQ(ber->adatbazisnev, "Bér");
    EXPECT_EQ(ber->slotValues[15], 9);
    EXPECT_NE(session.databases.begin()->db, nullptr);  // the system entry kept its database

    // The catalogue's entries have no database; the list is read again from nothing.
    EXPECT_EQ(session.FindModuleDatabase(3, 0), nullptr);
    // A reload keeps only the system entry and re-reads the rest, so the count stays at five.
    ASSERT_TRUE(session.LoadDatabaseList());
    EXPECT_EQ(session.databases.size(), 5u);
    session.CloseAllDatabases();
    session.Close();
    // After CloseAllDatabases there is no system entry with an open database to read from.
    EXPECT_FALSE(session.LoadDatabaseList());  // no system database
}

// Another session holds a write lock on the slot records, so LoadDatabaseList's read lock is
// refused. The list was already cut back to the system entry before locking, so only that entry
// remains.
TEST(TZVSessionLoad, RefusedLockLeavesOnlyTheSystemDatabase)
{
    Installation inst({}, {DatabaseRecord(3, 1, 1)});
    TZVSession session;
    OpenSystem(session, inst);
    ASSERT_TRUE(session.LoadDatabaseList());
    ASSERT_EQ(session.databases.size(), 2u);

    RDMSession other;
    ASSERT_TRUE(other.Open());
    RDMDb* writer = other.OpenDatabase((inst.dbPath + "/trazosys/trazosys").c_str(), nullptr, true);
    ASSERT_NE(writer, nullptr);
    RDMLocks hold(writer, 'w', {kDbSlotRecord});
    ASSERT_TRUE(writer->Lock(hold));

    EXPECT_FALSE(session.LoadDatabaseList());
    EXPECT_EQ(Keys(session), (std::vector<Key>{{0, 0, 0}}));
    other.DeleteDatabase(writer);
    other.Close();
    session.CloseAllDatabases();
    session.Close();
}

TEST(TZVSessionModules, DatabasesOfModulesOpenByTheirPath)
{
    // Only module 12's database files are created on disk below; module 4's entry exists in the
    // list but has no files.
    Installation inst({CompanyRecord(1, "Egy")}, {DatabaseRecord(12, 1, 1, "Bér 2009", "ceg1\\2009\\ber"),
                                                  DatabaseRecord(4, 2, 1, "Mérleg", "ceg1\\merleg")});
    rdm::DatabaseSpec spec;
    ASSERT_TRUE(sampleinstall::ModuleSpec(12, &spec));
    std::filesystem::create_directories(inst.dbPath + "/ceg1/2009");
    std::unique_ptr<rdm::DatabaseWriter> writer;
    ASSERT_EQ(rdm::DatabaseWriter::Create(inst.dbPath + "/ceg1/2009/ber", spec, &writer), 0);
    ASSERT_EQ(writer->Close(), 0);

    TZVSession session;
    OpenSystem(session, inst);
    ASSERT_TRUE(session.LoadDatabaseList());
    // The path is dbPath plus the entry's backslash-separated path made native. The short name is
    // the entry's database name, and the number is 1 because the system database holds 0.
    RDMDb* ber = session.OpenModuleDatabase(12, 1);
    ASSERT_NE(ber, nullptr);
    EXPECT_EQ(ber->OpenName(), inst.dbPath + "/ceg1/2009/ber");
    EXPECT_EQ(ber->ShortName(), "Bér 2009");
    EXPECT_EQ(ber->Number(), 1);
    EXPECT_EQ(session.FindModuleDatabase(12, 0), ber);
    EXPECT_EQ(session.OpenModuleDatabase(4, 2), nullptr);  // its files are missing
    EXPECT_EQ(session.status, rdm::S_NOFILE);
    EXPECT_EQ(session.OpenModuleDatabase(4, 3), nullptr);  // no such database

    // Closing the first table entry, the system database: the other moves down to 0.
    EXPECT_TRUE(session.CloseDatabaseAt(0));
    EXPECT_EQ(session.FindModuleDatabase(0, 0), nullptr);
    EXPECT_EQ(session.databases.begin()->tableIndex, -1);
    EXPECT_EQ(ber->Number(), 0);
    session.CloseAllDatabases();
    EXPECT_EQ(session.dbCount, 0);
    session.Close();
    // With the task closed, CloseDatabaseAt reports success without doing anything.
    EXPECT_TRUE(session.CloseDatabaseAt(0));  // closed task: nothing to do
}

TEST(TZVSessionModules, NamesAndFiles)
{
    TZVSession session;
    struct Name {
        std::int32_t module;
        int kind;
        const char* expected;
    };
    const Name names[] = {{15, 1, "prodman"}, {15, 2, "Termelés"}, {99, 2, "???"}, {99, 1, nullptr},
                          {0, 0, "Trazosys"}, {14, 1, "nyilv"},    {-1, 2, "???"}, {16, 2, "???"}};
    for (const Name& n : names) {
        const char* got = session.GetModuleName(n.module, n.kind);
        if (n.expected)
            EXPECT_STREQ(got, n.expected) << n.module << "/" << n.kind;
        else
            EXPECT_EQ(got, nullptr) << n.module << "/" << n.kind;
    }

    std::vector<std::string> files{"kept"};
    // An unknown module returns false and leaves the caller's list untouched. A known module
    // replaces the list's contents.
    EXPECT_FALSE(session.GetModuleFiles(16, files));
    EXPECT_EQ(files, std::vector<std::string>{"kept"});
    ASSERT_TRUE(session.GetModuleFiles(12, files));
    EXPECT_EQ(files, std::vector<std::string>{"ber.dbd"});
    ASSERT_TRUE(session.GetModuleFiles(15, files));
    EXPECT_EQ(files.size(), 23u);
    EXPECT_EQ(files.front(), "prodman.dbd");
    EXPECT_EQ(files.back(), "prodman.k10");
    ASSERT_TRUE(session.GetModuleFiles(7, files));
    EXPECT_EQ(files.size(), 33u);
}

TEST(SplitText, DelimiterRunsCountAsOne)
{
    struct Case {
        const char* text;
        const char* delimiters;
        std::vector<std::string> pieces;
    };
    // A null delimiter set means ",;". Leading, trailing and repeated delimiters produce no empty
    // pieces, so ";;;" and "" give nothing.
    const Case cases[] = {
        {";a;;b;", ";", {"a", "b"}}, {"a,b;c", nullptr, {"a", "b", "c"}}, {",;a", nullptr, {"a"}},
        {"a,b", ";", {"a,b"}},       {"one  two ", " ", {"one", "two"}},  {";;;", ";", {}},
        {"", nullptr, {}},
    };
    for (const Case& c : cases) {
        // The list starts non-empty to show that SplitText always clears it, including when it
        // returns false.
        std::vector<std::string> list{"old"};
        EXPECT_EQ(SplitText(c.text, list, c.delimiters), !c.pieces.empty()) << c.text;
        EXPECT_EQ(list, c.pieces) << c.text;
    }
}

// Trace: module 3 holds (3,1,9), (3,2,1) and (3,2,5) in set order. The key (3,0,0) matches the
// first of them. The key (3,2,0) skips (3,1,9) and matches (3,2,1). The key (3,2,7) matches no
// company.
TEST(TZXDbInfoOrder, ZeroCodesMatchAny)
{
    TZVSession session;
    for (Key k : std::vector<Key>{{3, 2, 5}, {3, 2, 1}, {3, 1, 9}, {1, 4, 4}, {5, 1, 1}})
        session.AddEntry(TZXDbInfo(k.modul, k.adatbazis, k.ceg));
    auto at = [&](Key k) {
        auto it = session.FindEntry(TZXDbInfo(k.modul, k.adatbazis, k.ceg));
        return it == session.databases.end() ? Key{-9, -9, -9} : Key{it->modulkod, it->adatbaziskod, it->cegkod};
    };
    EXPECT_EQ(at({3, 0, 0}), (Key{3, 1, 9}));  // the module's first
    EXPECT_EQ(at({3, 2, 0}), (Key{3, 2, 1}));  // the database's first company
    EXPECT_EQ(at({3, 2, 5}), (Key{3, 2, 5}));
    EXPECT_EQ(at({3, 2, 7}), (Key{-9, -9, -9}));
    EXPECT_EQ(at({4, 0, 0}), (Key{-9, -9, -9}));
    // Equivalent entries are not added.
    EXPECT_FALSE(session.AddEntry(TZXDbInfo(3, 0, 8)));
    EXPECT_FALSE(session.AddEntry(TZXDbInfo(3, 2, 0)));
    EXPECT_TRUE(session.AddEntry(TZXDbInfo(3, 2, 3)));
    // The set's ordering is a strict weak ordering, as a std::set needs: equivalence is transitive.
    const TZXDbInfo entries[] = {{3, 0, 0}, {3, 1, 0}, {3, 1, 5}, {3, 2, 5}, {3, 2, 0}, {3, 0, 5}, {4, 1, 1}};
    const TZVSession::TZXDbInfoOrder before;
    auto equivalent = [&](const TZXDbInfo& a, const TZXDbInfo& b) { return !before(a, b) && !before(b, a); };
    // Brute force over every ordered triple of the seven entries checks transitivity of the
    // comparator's equivalence.
    for (const TZXDbInfo& a : entries)
        for (const TZXDbInfo& b : entries)
            for (const TZXDbInfo& c : entries)
                if (equivalent(a, b) && equivalent(b, c)) {
                    EXPECT_TRUE(equivalent(a, c)) << a.adatbaziskod << ":" << a.cegkod << " " << b.adatbaziskod << ":"
                                                  << b.cegkod << " " << c.adatbaziskod << ":" << c.cegkod;
                }
    // A default entry has module code -1 and table index 0.
    TZXDbInfo none;
    EXPECT_EQ(none.modulkod, -1);
    EXPECT_EQ(none.tableIndex, 0);
}
