// Loading the database list of an installation: rows, sizes, filters, counters and failures.
#include "datasets/mendo_cds.h"
#include "dbaccess/tzv_session.h"
#include "mendo_fixture.h"
#include "platform/qtui/db_lookup_combo_box.h"
#include "platform/win/code_page.h"
#include "platform/win/ini_file.h"
#include "tools/sample_install.h"

#include "platform/qtui/db_grid.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <csignal>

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
        // The product keeps trazo.ini in code page 1250, the folder's accents too.
        std::ofstream(install + "/trazo.ini")
            << win::Utf8ToCp1250("[MODULOK]\r\nDBPATH=" + db + "\r\nTRAZONET=INTERNAL\r\n");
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

        // A reload with the filter on counts every row all the same (the company choice starts
        // again at the lowest code, so the shown number is the grid's own).
        Form().LoadDatabases();
        EXPECT_EQ(Form().labDbCount->text().toStdString(),
                  "Adatbázisok száma: " + std::to_string(Rows().size()) + " (6)")
            << c.byCompany << c.existing;
        EXPECT_EQ(Form().totalRows, 6);
        combo.activated(1);
    }
}

// A fill that throws (two database records with one key) leaves the window as usable as before:
// nothing open, controls live, no half list and counters that say so; the grid menu's check has no
// row to act on, its save and upload say why they cannot go on; the stored marks stay; the next good
// load shows all.
TEST_F(Load, FailedFillThenGoodLoad)
{
    const std::string marks = "000:00:000,001:04:001,005:04:001";
    WriteSettings("[parameter]\ncheckdb=" + marks + "\nsavedb=" + marks + "\n");
    Form().edSavePath->setText(QString::fromStdString(dir));
    Form().resize(1000, 700);
    Form().show();
    Form().LoadDatabases();
    ASSERT_EQ(Form().dbData->RecordCount(), 6);
    ASSERT_EQ(Form().labCheckCount->text().toStdString(), "Ellenőrzésre kijelölt: 3 (3)");

    std::filesystem::rename(db + "/trazosys", db + "/jo");
    std::filesystem::create_directories(db + "/trazosys");
    ASSERT_EQ(sampleinstall::WriteSystemDatabase(
                  db + "/trazosys/trazosys", {CompanyRecord(1, "Első Kft.")},
                  {DatabaseRecord(4, 1, 1, "Egy", "c1\\merleg"), DatabaseRecord(4, 1, 1, "Kettő", "c1\\merleg")}, {}),
              0);
    EXPECT_ANY_THROW(Form().LoadDatabases());
    EXPECT_FALSE(Form().session->IsOpen());
    EXPECT_FALSE(Form().dbData->ControlsDisabled());
    EXPECT_FALSE(Form().cegData->ControlsDisabled());
    EXPECT_EQ(Form().dbData->RecordCount(), 0);  // nothing a check or save could act on
    EXPECT_EQ(Form().labDbCount->text().toStdString(), "Adatbázisok száma: 0 (0)");
    EXPECT_EQ(Form().labCheckCount->text().toStdString(), "Ellenőrzésre kijelölt: 0 (0)");
    EXPECT_EQ(Form().labSaveCount->text().toStdString(), "Mentésre kijelölt: 0 (0)");

    // Each item of the grid's menu in turn, chosen with the mouse.
    lvClear();
    TDBGrid& grid = *Form().gridDb;
    for (QAction* action : Form().gridMenu->actions()) {
        const std::string caption = action->text().toStdString();
        // Through the window, as the window system delivers it, so the click opens the context menu.
        QTest::mouseClick(Form().windowHandle(), Qt::RightButton, {}, grid.viewport()->mapTo(&Form(), QPoint(20, 20)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Form().gridMenu->isVisible(); }, kHangMs)) << caption;
        QTest::mouseClick(Form().gridMenu, Qt::LeftButton, {}, Form().gridMenu->actionGeometry(action).center());
        QApplication::processEvents();
        EXPECT_FALSE(Form().gridMenu->isVisible()) << caption;
    }
    EXPECT_EQ(ReportLines(), std::vector<std::string>({
                                 "Nem elérhető az adatbázis a mentéshez! ()",
                                 "Nincs kiválasztott adatbázis! A feltöltéshez egy adatbázist ki kell választani!",
                             }));

    Form().SaveSelections();
    EXPECT_NE(Read(settings).find("checkdb=" + marks), std::string::npos);

    std::filesystem::remove_all(db + "/trazosys");
    std::filesystem::rename(db + "/jo", db + "/trazosys");
    Form().LoadDatabases();
    EXPECT_EQ(LastReport(), "Adatbázisok beolvasása sikerült!   (" + db + ")");
    EXPECT_EQ(Form().dbData->RecordCount(), 6);
    EXPECT_EQ(Form().gridDb->model()->rowCount(), 6);  // the grid shows every row
    EXPECT_EQ(Form().labCheckCount->text().toStdString(), "Ellenőrzésre kijelölt: 3 (3)");
    EXPECT_EQ(Form().labSaveCount->text().toStdString(), "Mentésre kijelölt: 3 (3)");
}

// Closing after a load that failed keeps the remembered marks instead of writing empty lists.
TEST_F(Load, CloseAfterAFailedLoadKeepsTheMarks)
{
    WriteSettings("[parameter]\ndb_path=" + dir + "/nincs\ncheckdb=001:04:001\nsavedb=005:04:001\n");
    Form().FormCreate();
    EXPECT_EQ(Form().dbData->RecordCount(), 0);
    Form().close();
    const std::string ini = Read(settings);
    EXPECT_NE(ini.find("checkdb=001:04:001"), std::string::npos) << ini;
    EXPECT_NE(ini.find("savedb=005:04:001"), std::string::npos) << ini;
}

// Company 1's module 12 database 1 and company 2's module 2 database 1: a click on one marks that
// one alone, and only it is written.
TEST_F(Load, MarksOfModulesAboveNineDoNotCollide)
{
    std::filesystem::remove_all(db + "/trazosys");
    std::filesystem::create_directories(db + "/trazosys");
    ASSERT_EQ(sampleinstall::WriteSystemDatabase(
                  db + "/trazosys/trazosys", {CompanyRecord(1, "Első Kft."), CompanyRecord(2, "Második Kft.")},
                  {DatabaseRecord(12, 1, 1, "Bér", "c1\\ber"), DatabaseRecord(2, 1, 2, "Pénz", "c2\\penz")}, {}),
              0);
    std::filesystem::create_directories(db + "/c1");
    std::ofstream(db + "/c1/ber.dbd") << std::string(2000, 'b');
    std::filesystem::create_directories(db + "/c2");
    std::ofstream(db + "/c2/penzugy.dbd") << std::string(2000, 'p');
    Form().resize(1000, 700);
    Form().show();
    Form().LoadDatabases();
    ASSERT_EQ(Form().dbData->RecordCount(), 3);

    // Row 1 is 1:12:1 (index order), column 5 "Ellenőrzés": a real click on its cell.
    TDBGrid& grid = *Form().gridDb;
    const QRect cell = grid.visualRect(grid.model()->index(1, 5));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(Form().labCheckCount->text(), "Ellenőrzésre kijelölt: 1 (1)");
    Form().close();
    EXPECT_NE(Read(settings).find("checkdb=001:12:001\r\n"), std::string::npos) << Read(settings);
}

// A load that fails without throwing empties the grid after a good one: the counters say so.
TEST_F(Load, FailuresAndRecovery)
{
    auto expectEmptied = [&](const char* what) {
        EXPECT_EQ(Form().dbData->RecordCount(), 0) << what;
        EXPECT_EQ(Form().labCegCount->text().toStdString(), "Cégek száma: 0 (0)") << what;
        EXPECT_EQ(Form().labDbCount->text().toStdString(), "Adatbázisok száma: 0 (0)") << what;
    };
    Form().LoadDatabases();
    ASSERT_EQ(Form().labDbCount->text().toStdString(), "Adatbázisok száma: 6 (6)");

    Form().edDbPath->setText(QString::fromStdString(dir + "/nincs"));
    Form().LoadDatabases();
    EXPECT_EQ(LastReport(), "Nem sikerült a trazo.ini beolvasása! (" + dir + "/nincs\\trazo.ini)");
    expectEmptied("no trazo.ini");

    // A system database that cannot be read: the load fails, and closes what it opened.
    Form().edDbPath->setText(QString::fromStdString(install));
    Form().LoadDatabases();
    ASSERT_EQ(Form().labCegCount->text().toStdString(), "Cégek száma: 2 (2)");
    std::filesystem::rename(db + "/trazosys", db + "/elrejtve");
    Form().LoadDatabases();
    EXPECT_EQ(LastReport(), "Trazosys adatbázis megnyitása nem sikerült! (" + db + ")");
    EXPECT_FALSE(Form().session->IsOpen());
    expectEmptied("no system database");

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
    std::set<std::string> marked;
    TClientDataSet& ds = *Form().dbData;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        if (Form().checkIds.count(ds.FieldByName("id")->AsInteger()))
            marked.insert(ds.FieldByName("ceg")->AsString() + ":" + ds.FieldByName("tipus")->AsString() + ":" +
                          ds.FieldByName("kod")->AsString());
    }
    EXPECT_EQ(marked, std::set<std::string>({"0:0:0", "1:4:1", "5:4:2"}));
    EXPECT_EQ(Form().checkIds.size(), 3u);
    EXPECT_EQ(Form().labCheckCount->text(), "Ellenőrzésre kijelölt: 2 (3)");  // 5:4:2 has size 0
    EXPECT_EQ(Form().labSaveCount->text(), "Mentésre kijelölt: 1 (1)");
    EXPECT_FALSE(Form().txtKbSize->text().isEmpty());
    Form().close();
    EXPECT_NE(Read(settings).find("checkdb=000:00:000,001:04:001\n"), std::string::npos);  // size 0: not written
}

// The embedded checker itself on a sample installation: one database damaged on disk.
TEST(LoadAndCheck, RealCheckerFindsTheDamagedDatabase)
{
    const TempDir temp("mendo-check");
    const std::string base = temp.path();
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
}

// The installation's DBPATH relative ("DB"), started from the installation folder: the sound
// databases check OK with the real checker, and the report keeps the path as the window has it.
// Then, with SIGCHLD ignored the checker's end cannot be learnt: a damaged database is never OK.
TEST(LoadAndCheck, RelativeDbPathAndIgnoredSigchld)
{
    const TempDir temp("mendo-rel");
    const std::string base = temp.path();
    sampleinstall::Installation inst;
    std::string error;
    ASSERT_TRUE(sampleinstall::WriteInstallation(base + "/tzx", sampleinstall::Options{}, &inst, &error)) << error;
    const std::string relative = std::filesystem::relative(inst.dbPath, base + "/tzx").string();
    win::IniFile(base + "/tzx/trazo.ini", win::IniFile::Encoding::Cp1250).WriteString("MODULOK", "DBPATH", relative);
    const ScopedCurrentPath inInstallation(base + "/tzx");
    {
        TMendoForm form(nullptr, base + "/Mendo.ini");
        form.edDbPath->setText(".");
        form.LoadDatabases();
        ASSERT_EQ(form.dbPath, relative);
        TClientDataSet& ds = *form.dbData;
        std::vector<std::string> paths;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            if (ds.FieldByName("size")->AsInteger() > 0) {
                form.checkIds.insert(ds.FieldByName("id")->AsInteger());
                paths.push_back(ds.FieldByName("path")->AsString());
            }
        }
        ASSERT_GE(paths.size(), 3u);
        form.CheckSelected();
        auto* list = form.lvJelentes;
        auto line = [list](int i) { return list->topLevelItem(i)->text(0).toStdString(); };
        EXPECT_EQ(line(list->topLevelItemCount() - 1),
                  "Mind a " + std::to_string(paths.size()) + " db adatbázis hibátlan.");
        const std::string firstOk = line(list->topLevelItemCount() - 1 - static_cast<int>(paths.size()));
        EXPECT_EQ(firstOk.rfind("Ellenőrzés OK.  ", 0), 0u) << firstOk;
        EXPECT_NE(firstOk.find("(" + relative + "/"), std::string::npos) << firstOk;

        // Damage the first marked database and check it alone with SIGCHLD ignored.
        std::string rel = paths[0];
        std::replace(rel.begin(), rel.end(), '\\', '/');
        std::fstream file(relative + "/" + rel + ".dbd", std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(file.is_open());
        file.seekp(100);
        file.put('\x7f');
        file.close();
        ASSERT_TRUE(ds.FindKey({0, 0, 0}));
        form.checkIds = {ds.FieldByName("id")->AsInteger()};
        ds.Edit();
        ds.Post();
        if (rel != "trazosys/trazosys") {
            for (ds.First(); !ds.Eof() && ds.FieldByName("path")->AsString() != paths[0];)
                ds.Next();
            form.checkIds = {ds.FieldByName("id")->AsInteger()};
            ds.Edit();
            ds.Post();
        }
        struct sigaction ignore {
        }, old{};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGCHLD, &ignore, &old);
        list->clear();
        form.CheckSelected();
        ::sigaction(SIGCHLD, &old, nullptr);
        ASSERT_EQ(list->topLevelItemCount(), 1);
        EXPECT_EQ(line(0).rfind("Nincs ellenőrizve, az ellenőrző program eredménye nem állapítható meg.  ", 0), 0u)
            << line(0);
        form.FormClose();
    }
}

// The sample installation's summary counts what the window then shows.
TEST(LoadAndCheck, SampleSummaryMatchesTheWindowsCounters)
{
    const TempDir temp("mendo-sum");
    const std::string base = temp.path();
    for (const sampleinstall::Options& options : {sampleinstall::Options{}, sampleinstall::Options{3, 1u << 20, 5, 2},
                                                  sampleinstall::Options{4, 1u << 20, 1, 0}}) {
        const std::string folder = base + "/tzx" + std::to_string(options.seed);
        sampleinstall::Installation inst;
        std::string error;
        ASSERT_TRUE(sampleinstall::WriteInstallation(folder, options, &inst, &error)) << error;
        TMendoForm form(nullptr, base + "/Mendo.ini");
        form.edDbPath->setText(QString::fromStdString(folder));
        form.LoadDatabases();
        const std::string shown =
            form.labCegCount->text().toStdString() + "\n" + form.labDbCount->text().toStdString() + "\n";
        EXPECT_EQ(sampleinstall::Summary(inst).substr(0, shown.size()), shown) << sampleinstall::Summary(inst);
        form.FormClose();
    }
}
