// Loading the database list of an installation: rows, sizes, filters, counters and failures.
#include "dbaccess/tzv_session.h"
#include "mendo_fixture.h"
#include "platform/qtui/db_lookup_combo_box.h"
#include "tools/sample_install.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTreeWidget>

#include <algorithm>

using sampleinstall::CompanyRecord;
using sampleinstall::DatabaseRecord;

class Load : public MendoFixture {
protected:
    void SetUp() override
    {
        MendoFixture::SetUp();
        install = dir + "/tzx";
        db = install + "/db";
        std::filesystem::create_directories(db + "/trazosys");
        std::ofstream(install + "/trazo.ini") << "[MODULOK]\r\nDBPATH=" << db << "\r\nTRAZONET=INTERNAL\r\n";
        ASSERT_EQ(
            sampleinstall::WriteSystemDatabase(
                db + "/trazosys/trazosys", {CompanyRecord(5, "Ötödik Bt."), CompanyRecord(1, "Első Kft.")},
                {DatabaseRecord(4, 1, 1, "Mérleg 1", "c1\\merleg"), DatabaseRecord(4, 1, 5, "Mérleg 5", "c5\\merleg"),
                 DatabaseRecord(4, 2, 5, "Kicsi", "c5b\\merleg"), DatabaseRecord(4, 3, 5, "Törölt", "c5c\\merleg", -1),
                 DatabaseRecord(12, 1, 7, "Bér", "c7\\ber"), DatabaseRecord(4, 4, 5, "Hiányzó", "c5d\\merleg")},
                {}),
            0);
        Files("c1", {4000, 3000, 3000});
        Files("c5", {2000, 500, 500});
        Files("c5b", {333, 333, 333});  // 999 bytes
        std::filesystem::create_directories(db + "/c7");
        std::ofstream(db + "/c7/ber.dbd") << std::string(1500, 'b');
        Form().edDbPath->setText(QString::fromStdString(install));
    }
    void Files(const std::string& folder, std::vector<int> sizes)
    {
        std::filesystem::create_directories(db + "/" + folder);
        const char* names[] = {"merleg.dbd", "merleg.d1", "merleg.k1"};
        for (size_t i = 0; i < sizes.size(); ++i)
            std::ofstream(db + "/" + folder + "/" + names[i]) << std::string(sizes[i], 'x');
    }
    // The shown rows as "ceg:tipus:kod cegnev/tipusnev/size".
    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        TClientDataSet& ds = *Form().dbData;
        for (ds.First(); !ds.Eof(); ds.Next())
            rows.push_back(ds.FieldByName("ceg")->AsString() + ":" + ds.FieldByName("tipus")->AsString() + ":" +
                           ds.FieldByName("kod")->AsString() + " " + ds.FieldByName("cegnev")->AsString() + "/" +
                           ds.FieldByName("tipusnev")->AsString() + "/" + ds.FieldByName("size")->AsString());
        return rows;
    }
    std::string install, db;
};

TEST_F(Load, RowsSizesAndCounters)
{
    Form().LoadDatabases();
    EXPECT_EQ(LastReport(), "Adatbázisok beolvasása sikerült!   (" + db + ")");
    std::uintmax_t systemBytes = 0;
    for (auto& file : std::filesystem::directory_iterator(db + "/trazosys"))
        systemBytes += file.file_size();
    EXPECT_EQ(Rows(), std::vector<std::string>({
                          "0:0:0 Trazosys/Trazosys/" + std::to_string(systemBytes / 1000), "1:4:1 Első Kft./Mérleg/10",
                          "5:4:1 Ötödik Bt./Mérleg/3",
                          "5:4:2 Ötödik Bt./Mérleg/0",  // 999 bytes
                          "5:4:4 Ötödik Bt./Mérleg/0",  // no files
                          "7:12:1 /Bér/1",              // no such company
                      }));
    EXPECT_EQ(Form().labCegCount->text(), "Cégek száma: 2 (2)");
    EXPECT_EQ(Form().labDbCount->text(), "Adatbázisok száma: 6 (6)");
    EXPECT_EQ(Form().cbCeg->count(), 2);
    EXPECT_EQ(Form().cbCeg->currentText(), "Első Kft.");  // the lowest code first
    EXPECT_FALSE(Form().session->IsOpen());               // a good load leaves nothing open

    TClientDataSet& ds = *Form().dbData;
    ds.First();
    EXPECT_EQ(ds.FieldByName("nev")->AsString(), "trazosys");
    EXPECT_EQ(ds.FieldByName("path")->AsString(), "trazosys\\trazosys");
    ASSERT_TRUE(ds.FindKey({5, 4, 2}));
    EXPECT_TRUE(ds.FieldByName("check")->IsNull());  // size 0 cannot be marked
}

TEST_F(Load, FiltersWithCompanyFiveChosen)
{
    Form().LoadDatabases();
    TDBLookupComboBox& combo = *Form().cbCeg;
    combo.activated(1);  // "Ötödik Bt."
    struct Case {
        bool byCompany, existing;
        std::vector<std::string> keys;
        const char* companies;
        const char* databases;
    } cases[] = {
        {true, true, {"0:0:0", "5:4:1"}, "Cégek száma: 1 (2)", "Adatbázisok száma: 2 (6)"},
        {true, false, {"0:0:0", "5:4:1", "5:4:2", "5:4:4"}, "Cégek száma: 1 (2)", "Adatbázisok száma: 4 (6)"},
        {false, true, {"0:0:0", "1:4:1", "5:4:1", "7:12:1"}, "Cégek száma: 2 (2)", "Adatbázisok száma: 4 (6)"},
        {false,
         false,
         {"0:0:0", "1:4:1", "5:4:1", "5:4:2", "5:4:4", "7:12:1"},
         "Cégek száma: 2 (2)",
         "Adatbázisok száma: 6 (6)"},
    };
    for (const Case& c : cases) {
        Form().chkCsakCeg->setChecked(c.byCompany);
        Form().chkCsakLetezo->setChecked(c.existing);
        Form().chkCsakCegClick();
        std::vector<std::string> keys;
        for (const std::string& row : Rows())
            keys.push_back(row.substr(0, row.find(' ')));
        EXPECT_EQ(keys, c.keys) << c.byCompany << c.existing;
        EXPECT_EQ(Form().labCegCount->text().toStdString(), c.companies);
        EXPECT_EQ(Form().labDbCount->text().toStdString(), c.databases);
    }
}

TEST_F(Load, FailuresAndRecovery)
{
    Form().edDbPath->setText(QString::fromStdString(dir + "/nincs"));
    Form().LoadDatabases();
    EXPECT_EQ(LastReport(), "Nem sikerült a trazo.ini beolvasása! (" + dir + "/nincs\\trazo.ini)");
    EXPECT_EQ(Form().dbData->RecordCount(), 0);

    // A system database that cannot be read: the load fails, and closes what it opened.
    std::filesystem::rename(db + "/trazosys", db + "/elrejtve");
    Form().edDbPath->setText(QString::fromStdString(install));
    Form().LoadDatabases();
    EXPECT_EQ(LastReport(), "Trazosys adatbázis megnyitása nem sikerült! (" + db + ")");
    EXPECT_FALSE(Form().session->IsOpen());

    std::filesystem::rename(db + "/elrejtve", db + "/trazosys");
    Form().LoadDatabases();
    EXPECT_EQ(LastReport(), "Adatbázisok beolvasása sikerült!   (" + db + ")");
    EXPECT_EQ(Form().dbData->RecordCount(), 6);

    // An empty path box: the button does nothing.
    lvClear();
    Form().edDbPath->clear();
    Form().btnLoadClick();
    EXPECT_TRUE(ReportLines().empty());
    EXPECT_EQ(Form().dbData->RecordCount(), 6);
}

TEST_F(Load, MarksRestoredAcrossLoadsAndStart)
{
    WriteSettings("[parameter]\ndb_path=" + install + "\ncheckdb=000:00:000,1:4:1,5:4:2\nsavedb=001:04:001\n");
    Form().FormCreate();
    EXPECT_EQ(Form().checkIds, std::set<int>({0, 1401, 5402}));
    EXPECT_EQ(Form().labCheckCount->text(), "Ellenőrzésre kijelölt: 2 (3)");  // 5:4:2 has size 0
    EXPECT_EQ(Form().labSaveCount->text(), "Mentésre kijelölt: 1 (1)");
    EXPECT_FALSE(Form().txtKbSize->text().isEmpty());
    Form().close();
    EXPECT_NE(Read(settings).find("checkdb=000:00:000,001:04:001\n"), std::string::npos);  // size 0: not written
}

// The embedded checker itself on a sample installation: one database damaged on disk.
TEST(LoadAndCheck, RealCheckerFindsTheDamagedDatabase)
{
    std::string base = (std::filesystem::temp_directory_path() / "mendo-check.XXXXXX").string();
    base = ::mkdtemp(base.data());
    sampleinstall::Installation inst;
    std::string error;
    ASSERT_TRUE(sampleinstall::WriteInstallation(base + "/tzx", sampleinstall::Options{}, &inst, &error)) << error;
    {
        TMendoForm form(nullptr, base + "/Mendo.ini");
        form.edDbPath->setText(QString::fromStdString(base + "/tzx"));
        form.LoadDatabases();
        TClientDataSet& ds = *form.dbData;
        std::vector<std::string> paths;
        for (ds.First(); !ds.Eof() && paths.size() < 3; ds.Next()) {
            if (ds.FieldByName("size")->AsInteger() > 0) {
                form.checkIds.insert(ds.FieldByName("id")->AsInteger());
                paths.push_back(ds.FieldByName("path")->AsString());
            }
        }
        ASSERT_EQ(paths.size(), 3u);
        // Flip one byte inside the second database's dictionary.
        std::string rel = paths[1];
        std::replace(rel.begin(), rel.end(), '\\', '/');
        const std::string dictionary = inst.dbPath + "/" + rel + ".dbd";
        std::fstream file(dictionary, std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(file.is_open()) << dictionary;
        file.seekp(100);
        file.put('\x7f');
        file.close();

        form.CheckSelected();
        auto* list = form.lvJelentes;
        const std::string last = list->topLevelItem(list->topLevelItemCount() - 1)->text(0).toStdString();
        EXPECT_EQ(last, "3 db adatbázis ellenőrizve, ebből 1 hibás.");
        bool starLine = false;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const std::string line = list->topLevelItem(i)->text(0).toStdString();
            starLine |= line.size() >= 4 && line[2] == '*';
        }
        EXPECT_TRUE(starLine);  // the checker's own error line is shown
        form.FormClose();
    }
    std::filesystem::remove_all(base);
}
