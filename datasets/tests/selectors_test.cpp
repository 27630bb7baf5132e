/*
 * Tests company and database selection against a generated installation whose system database
 * holds the given records, going through a session, the TZXFelugyelet holder and the two
 * selectors. Each test must call the fixture's Open first: it builds the installation, opens the
 * session and the system module database, binds the holder and creates both datasets. TearDown
 * closes every database before the session. Results are read back in each dataset's index order.
 */
#include "datasets/mendo_cds.h"
#include "datasets/tzx_felugyelet.h"
#include "dbaccess/rdm_db.h"
#include "dbaccess/rdm_locks.h"
#include "dbaccess/tests/db_fixture.h"
#include "dbaccess/tzv_session.h"

#include <gtest/gtest.h>

using namespace dbtest;

namespace {

// An installation whose system database is open in a bound holder.
class Selection : public ::testing::Test {
protected:
    // Bind comes after OpenModuleDatabase(0, 0), because a holder only links to databases that are
    // open when it binds.
    void Open(const std::vector<ceg2_rec>& companies, const std::vector<adatbazis_rec>& databases)
    {
        inst = std::make_unique<Installation>(companies, databases);
        ASSERT_TRUE(session.ReadProductIni(inst->folder().c_str()));
        ASSERT_TRUE(session.Open());
        ASSERT_NE(session.OpenModuleDatabase(0, 0), nullptr);
        ASSERT_TRUE(felugyelet.Bind());
        companyData.CreateDataSet();
        companyData.SetupFields();
        databaseData.CreateDataSet();
        databaseData.SetupFields();
    }
    void TearDown() override
    {
        session.CloseAllDatabases();
        session.Close();
    }

    std::vector<int> Companies(std::int32_t cegkod, const char* prefix, int* status = nullptr)
    {
        // Selection appends to any rows already present, so the dataset is emptied first; a code
        // repeated from an earlier call would otherwise be refused by the primary key.
        companyData.EmptyDataSet();
        int s = felugyelet.SelectCompanies(&companyData, cegkod, prefix);
        if (status)
            *status = s;
        std::vector<int> codes;
        for (companyData.First(); !companyData.Eof(); companyData.Next())
            codes.push_back(companyData.cegkod->AsInteger());
        return codes;
    }

    std::vector<std::string> Databases(std::int32_t cegkod, std::int32_t modulkod, std::int32_t adatbaziskod)
    {
        databaseData.EmptyDataSet();
        felugyelet.SelectDatabases(&databaseData, cegkod, modulkod, adatbaziskod);
        std::vector<std::string> names;
        for (databaseData.First(); !databaseData.Eof(); databaseData.Next())
            names.push_back(databaseData.adatbazisnev->AsString());
        return names;
    }

    std::unique_ptr<Installation> inst;
    TZVSession session;
    TZXFelugyelet felugyelet{&session};
    TTZXCeg2CDS companyData;
    TTZXAdatbazisCDS databaseData;
};

// Listed out of code order, with names that differ only in the case of their first letter and an
// empty name for company 7.
const std::vector<ceg2_rec> kCompanies = {
    CompanyRecord(5, "Árpád Építő Kft."), CompanyRecord(12, "árpa Kkt."),
    CompanyRecord(1, "Árvíz Bt."),        CompanyRecord(7, ""),
    CompanyRecord(3, "Bükk Zrt."),
};

}  // namespace

TEST_F(Selection, CompaniesByCodeOrNamePrefix)
{
    Open(kCompanies, {});
    int status = 0;
    EXPECT_EQ(Companies(0, nullptr, &status), (std::vector<int>{1, 3, 5, 7, 12}));
    EXPECT_EQ(status, rdm::S_NOTFOUND);  // the end of the key after a whole walk
    EXPECT_EQ(Companies(5, nullptr), (std::vector<int>{5}));
    EXPECT_EQ(Companies(5, "Bü"), (std::vector<int>{5}));  // a code wins over the prefix
    EXPECT_EQ(Companies(99, nullptr), (std::vector<int>{}));
    EXPECT_EQ(Companies(0, "Ár"), (std::vector<int>{1, 5}));  // case counts
    // Only the lower-case name starts with the lower-case prefix.
    EXPECT_EQ(Companies(0, "ár"), (std::vector<int>{12}));
    EXPECT_EQ(Companies(0, ""), (std::vector<int>{}));  // an empty prefix given takes none

    // The whole list again, so FindKey can reach codes 7 and 5; the empty name of company 7 comes
    // back null.
    Companies(0, nullptr);
    ASSERT_TRUE(companyData.FindKey({7}));
    EXPECT_TRUE(companyData.cegnev->IsNull());
    ASSERT_TRUE(companyData.FindKey({5}));
    EXPECT_EQ(companyData.cegnev->AsString(), "Árpád Építő Kft.");
}

TEST_F(Selection, DatabasesSkipWorkStatusMinusOne)
{
    // DatabaseRecord takes module, database code, company, name, path and an optional work status;
    // -1 marks the record every selection must skip.
    Open(kCompanies, {
                         DatabaseRecord(3, 1, 1, "Főkönyv 1", "ceg1\\fokonyv"),
                         DatabaseRecord(2, 4, 5, "Pénzügy 5", "ceg5\\penzugy"),
                         DatabaseRecord(3, 2, 5, "Főkönyv 5", "ceg5\\fokonyv"),
                         DatabaseRecord(6, 1, 1, "Törölt", "ceg1\\szamla", -1),
                         DatabaseRecord(3, 3, 0, "Közös", "kozos\\fokonyv", 2),
                     });
    // In the dataset's index order: module, then database code.
    EXPECT_EQ(Databases(0, 0, 0), (std::vector<std::string>{"Pénzügy 5", "Főkönyv 1", "Főkönyv 5", "Közös"}));
    // Company filter 5: Pénzügy 5 and Főkönyv 5, still in module order.
    EXPECT_EQ(Databases(5, 0, 0), (std::vector<std::string>{"Pénzügy 5", "Főkönyv 5"}));
    EXPECT_EQ(Databases(0, 3, 0), (std::vector<std::string>{"Főkönyv 1", "Főkönyv 5", "Közös"}));
    // All three filters together leave one row.
    EXPECT_EQ(Databases(5, 3, 2), (std::vector<std::string>{"Főkönyv 5"}));
    // Company 1 has a module 6 database, but its work status is -1, so nothing is selected.
    EXPECT_EQ(Databases(1, 6, 0), (std::vector<std::string>{}));
    Databases(0, 0, 0);
    // Module 3 and database code 3 find Közös, whose company is 0 and whose work status 2 came
    // through.
    ASSERT_TRUE(databaseData.FindKey({3, 3}));
    EXPECT_EQ(databaseData.eleresiut->AsString(), "kozos\\fokonyv");
    EXPECT_EQ(databaseData.workstatus->AsInteger(), 2);
}

TEST_F(Selection, NoCompanyRecordsGiveAnEmptyDatasetAndTheEndOfKey)
{
    // One database record but no companies: the company scan still ends with S_NOTFOUND.
    Open({}, {DatabaseRecord(3, 1, 1)});
    int status = 0;
    EXPECT_TRUE(Companies(0, nullptr, &status).empty());
    EXPECT_EQ(status, rdm::S_NOTFOUND);
    EXPECT_EQ(companyData.RecordCount(), 0);
}

TEST_F(Selection, ASelectorThatStopsGivesZero)
{
    Open(kCompanies, {});
    // Returning false ends the scan after the second record; ScanCompanies then returns 0 instead
    // of the end-of-key status.
    struct FirstTwo : RecordSelector<ceg2_rec> {
        bool OnRecord(const ceg2_rec& record) override
        {
            seen.push_back(record.cegkod);
            return seen.size() < 2;
        }
        std::vector<int> seen;
    } selector;
    EXPECT_EQ(felugyelet.trazosys->ScanCompanies(selector), 0);
    // Records arrive in cegkod order, not in kCompanies order.
    EXPECT_EQ(selector.seen, (std::vector<int>{1, 3}));
    // The scan's lock is freed again.
    EXPECT_EQ(session.FindModuleDatabase(0, 0)->HeldLocks().Count(), 0);
}

TEST_F(Selection, NoDatabaseOrARefusedLockGivesMinusFour)
{
    TZXFelugyelet unbound(&session);  // built before any database is open
    EXPECT_EQ(unbound.trazosys->db, nullptr);
    // With no bound database the selection gives kScanNoDatabase.
    EXPECT_EQ(unbound.SelectCompanies(&companyData, 0, nullptr), kScanNoDatabase);

    Open(kCompanies, {});
    RDMSession other;
    ASSERT_TRUE(other.Open());
    RDMDb* writer = other.OpenDatabase((inst->dbPath + "/trazosys/trazosys").c_str(), nullptr, true);
    ASSERT_NE(writer, nullptr);
    // A second session holds a write lock on the company record type, so this session's scan
    // cannot get its lock.
    RDMLocks hold(writer, 'w', {kCeg2Record});
    ASSERT_TRUE(writer->Lock(hold));
    // A refused lock gives the same status as a missing database, and no rows are added.
    EXPECT_EQ(felugyelet.SelectCompanies(&companyData, 0, nullptr), kScanNoDatabase);
    EXPECT_EQ(companyData.RecordCount(), 0);
    // The database records are not locked by the other session.
    EXPECT_EQ(felugyelet.SelectDatabases(&databaseData, 0, 0, 0), rdm::S_NOTFOUND);
    other.DeleteDatabase(writer);
    other.Close();

    // A holder without a session cannot bind.
    TZXFelugyelet none(nullptr);
    EXPECT_FALSE(none.Bind());
}

TEST_F(Selection, HoldersFindTheirModules)
{
    Open(kCompanies, {DatabaseRecord(1, 1, 0, "Paraméterek", "param\\param")});
    EXPECT_NE(felugyelet.trazosys->db, nullptr);
    // No param database exists yet, so the param holder stays unbound.
    EXPECT_EQ(felugyelet.param->db, nullptr);
    rdm::DatabaseSpec spec;
    ASSERT_TRUE(sampleinstall::ModuleSpec(1, &spec));
    std::filesystem::create_directories(inst->dbPath + "/param");
    std::unique_ptr<rdm::DatabaseWriter> writer;
    ASSERT_EQ(rdm::DatabaseWriter::Create(inst->dbPath + "/param/param", spec, &writer), 0);
    ASSERT_EQ(writer->Close(), 0);
    // The new database is made known to the session and opened, and only the next Bind links the
    // holder to it.
    ASSERT_TRUE(session.LoadDatabaseList());
    RDMDb* param = session.OpenModuleDatabase(1, 1);
    ASSERT_NE(param, nullptr);
    ASSERT_TRUE(felugyelet.Bind());
    EXPECT_EQ(felugyelet.param->db, param);
}
