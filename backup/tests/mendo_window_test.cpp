// The window itself: controls, report list, layout, marks and their counters, archive names and the
// size estimate, on rows put into the grid directly.
#include "backup/check_runner.h"
#include "backup/mendo_icons.h"
#include "held_file.h"
#include "mendo_fixture.h"
#include "platform/dataset/format_float.h"
#include "platform/qtui/db_grid.h"
#include "platform/qtui/db_lookup_combo_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <chrono>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

using Window = MendoFixture;

TEST_F(Window, ControlsAsDesigned)
{
    TMendoForm& f = Form();
    EXPECT_EQ(f.windowTitle(), "Trazo Zorirevur");
    EXPECT_EQ(f.btnLoad->text(), "1.  Betöltés");
    EXPECT_EQ(f.btnCheck->text(), "2.  Ellenőrzés");
    EXPECT_EQ(f.btnSave->text(), "3.  Mentés");
    EXPECT_FALSE(f.btnUpload->isEnabled());
    EXPECT_TRUE(f.btnUpload->isHidden());
    EXPECT_EQ(f.labCheckCount->text(), "Ellenőrzésre kijelölt: 0");
    EXPECT_EQ(f.labSaveCount->text(), "Mentésre kijelölt: 0");
    EXPECT_TRUE(f.radGyariFTP->isChecked());
    EXPECT_FALSE(f.PageControl1->isTabVisible(1));
    EXPECT_EQ(f.PageControl1->tabText(0), "Általános beállítások");
    EXPECT_EQ(f.cbNevMod->count(), 2);
    EXPECT_EQ(f.cbNevMod->currentIndex(), 0);
    EXPECT_EQ(f.ProgressBar->value(), 0);
    EXPECT_EQ(f.Image1->toolTip(), "Varnel Trazo honlapja");

    const char* titles[] = {"Cég", "Név", "Útvonal", "Modul", "Méret", "Ellenőrzés", "X", "Menteni", "X"};
    const char* fields[] = {"cegnev", "nev", "path", "tipusnev", "size", "check", "checked", "save", "saved"};
    ASSERT_EQ(f.gridDb->ColumnCount(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(f.gridDb->Column(i).Title, titles[i]);
        EXPECT_EQ(f.gridDb->Column(i).FieldName, fields[i]);
    }
    EXPECT_TRUE(f.gridDb->Column(6).TitleCentered);

    QStringList menu;
    for (QAction* a : f.gridMenu->actions())
        menu << a->text() + "/" + a->data().toString();
    EXPECT_EQ(menu, QStringList({"Ellenőrzés/0", "Mentés/1", "Feltöltés/2"}));

    // The grid dataset's fields as the rest of the program uses them.
    TClientDataSet& ds = *f.dbData;
    EXPECT_EQ(ds.Fields().Count(), 15);
    EXPECT_EQ(ds.FieldByName("nev")->Size(), 49);
    EXPECT_EQ(ds.FieldByName("size")->Name(), "dbData_size");
    EXPECT_EQ(ds.FieldByName("cegnev")->FieldKind(), fkCalculated);
    EXPECT_EQ(ds.IndexFieldNames(), "ceg;tipus;kod");
}

// Every caption, check box, group and menu item of the window as designed, with its state.
TEST_F(Window, EveryCaptionAndStateAsDesigned)
{
    TMendoForm& f = Form();
    auto buddyCaption = [&](QWidget* buddy) {
        for (QLabel* label : f.findChildren<QLabel*>())
            if (label->buddy() == buddy)
                return label->text();
        return QString("(no caption)");
    };
    struct Button {
        QAbstractButton* button;
        const char* text;
        bool shown, checked;
    } buttons[] = {
        {f.btnLoad, "1.  Betöltés", true, false},
        {f.btnCheck, "2.  Ellenőrzés", true, false},
        {f.btnSave, "3.  Mentés", true, false},
        {f.btnUpload, "Adatbázis feltöltés (FTP)", false, false},
        {f.chkCsakCeg, "Szűrés a kiválasztott cégre", true, false},
        {f.chkCsakLetezo, "Csak létezők", true, false},
        {f.chkMindCheck, "Mind ellenőrzése", true, false},
        {f.chkMindSave, "Mind mentése", true, false},
        {f.chkAutoSave, "Automatikus mentés", false, false},
        {f.chkLogSave, "Jelentés mentése", false, false},
        {f.btnCheckSize, "Ellenőrzés", true, false},
        {f.radEgyediFTP, "Saját FTP szerver", true, false},
        {f.radGyariFTP, "Varnel Computer FTP szervere", true, true},
        {f.chkPassiveFTP, "Passzív", true, false},
        {f.btnCheckFTP, "Ellenőrzés", true, false},
    };
    for (const Button& b : buttons) {
        EXPECT_EQ(b.button->text().toStdString(), b.text);
        EXPECT_EQ(!b.button->isHidden(), b.shown) << b.text;
        EXPECT_EQ(b.button->isChecked(), b.checked) << b.text;
    }
    EXPECT_FALSE(f.btnUpload->isEnabled());

    struct Caption {
        QString shown;
        const char* text;
    } captions[] = {
        {f.grpDb->title(), "TZX adatbázisok"},
        {f.grpJelentes->title(), "Jelentés"},
        {f.labCompany->text(), "TZX felhasználó"},
        {f.labCegCount->text(), "Cégek száma:"},
        {f.labDbCount->text(), "Adatbázisok száma:"},
        {f.labCheckCount->text(), "Ellenőrzésre kijelölt: 0"},
        {f.labSaveCount->text(), "Mentésre kijelölt: 0"},
        {f.labCopyright->text(), "Mendo v2.0"},
        {buddyCaption(f.cbCeg), " Cégek"},
        {buddyCaption(f.edDbPath), " TZX útvonala (trazo.ini)"},
        {buddyCaption(f.edSavePath), " Mentés helye"},
        {buddyCaption(f.cbNevMod), " Mentés elnevezési módja"},
        {f.PageControl1->tabText(0), "Általános beállítások"},
        {f.PageControl1->tabText(1), "FTP feltöltés beállítása"},
        {f.Image1->toolTip(), "Varnel Trazo honlapja"},
        {f.windowTitle(), "Trazo Zorirevur"},
    };
    for (const Caption& c : captions)
        EXPECT_EQ(c.shown.toStdString(), c.text);
    QStringList groups;
    for (QGroupBox* group : f.findChildren<QGroupBox*>())
        if (!group->title().isEmpty())
            groups << group->title();
    groups.sort();
    EXPECT_EQ(groups, QStringList({"Jelentés", "TZX adatbázisok", "Útvonal ellenőrzés"}));
    QStringList spaceTexts;
    for (QLabel* label : f.btnCheckSize->parentWidget()->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            spaceTexts << label->text();
    EXPECT_EQ(spaceTexts, QStringList({"Rendelkezésre áll", "Becsült hely igény"}));
    EXPECT_TRUE(f.labCompany->font().bold());
    EXPECT_EQ(f.labCompany->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_FALSE(f.PageControl1->isTabVisible(1));
    EXPECT_EQ(f.PageControl1->currentIndex(), 0);
    for (QLineEdit* edit : {f.edDbPath, f.edSavePath, f.edFTPPath, f.edFTPUser, f.edFTPPwd})
        EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(f.cbNevMod->itemText(0), "Telepítésszám-Cég-Modul-Adatbázis-Dátum");
    EXPECT_EQ(f.cbNevMod->itemText(1), "Telepítésszám-Dátum-Cég-Modul-Adatbázis");

    QStringList menuBar;
    for (QAction* a : f.menuBar()->actions())
        menuBar << a->text();
    EXPECT_EQ(menuBar, QStringList({"&Súgó", "&Kilép"}));
    f.show();
    f.mnuKilep->trigger();  // "&Kilép" closes the window
    EXPECT_FALSE(f.isVisible());

    // The report list: one column, no header, whole rows.
    EXPECT_EQ(f.lvJelentes->columnCount(), 1);
    EXPECT_TRUE(f.lvJelentes->isHeaderHidden());
    EXPECT_EQ(f.lvJelentes->columnWidth(0), 800);
    EXPECT_EQ(f.lvJelentes->selectionBehavior(), QAbstractItemView::SelectRows);
}

// An Alt+letter that no control has as its access key is no letter for the field that has the focus: it
// types nothing into a box, nor chooses in a list.
TEST_F(Window, AccessKeyOfNoControlTypesNothing)
{
    TMendoForm& f = Form();
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.edSavePath->setFocus();
    QTest::keyClicks(f.edSavePath, "ment");
    QTest::keyClick(f.edSavePath, Qt::Key_Q, Qt::AltModifier);
    QTest::keyClicks(f.edSavePath, "es");
    EXPECT_EQ(f.edSavePath->text().toStdString(), "mentes");
    f.cbNevMod->setFocus();
    ASSERT_EQ(f.cbNevMod->currentIndex(), 0);
    // Both names begin with a T: a letter would choose the second.
    QTest::keyClick(f.cbNevMod, Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(f.cbNevMod->currentIndex(), 0);
}

// The password box shows "#" for every character: drawn exactly as a box beside it showing "##".
TEST_F(Window, PasswordShownAsHashes)
{
    QLineEdit& box = *Form().edFTPPwd;
    box.setText("ab");
    EXPECT_EQ(box.displayText(), "##");
    auto* shown = new QLineEdit("##", box.parentWidget());
    auto* stars = new QLineEdit("**", box.parentWidget());
    for (QLineEdit* edit : {shown, stars})
        edit->setStyleSheet(box.styleSheet());
    for (QLineEdit* edit : {&box, shown, stars}) {
        edit->setFixedSize(120, 24);
        edit->setCursorPosition(0);
    }
    EXPECT_EQ(box.grab().toImage(), shown->grab().toImage());
    EXPECT_NE(box.grab().toImage(), stars->grab().toImage());
}

// The grid's drawing, read off the grabbed image: rows of missing databases red and struck out
// (not their mark columns), check boxes for the marks, the result icons centred in their cells,
// and the path with this system's separator.
TEST_F(Window, GridCellsDrawn)
{
    TMendoForm& f = Form();
    AddRow(1, 4, 1, 5, "ceg1\\2009\\merleg");  // marked for both, checked well, saved badly
    AddRow(1, 4, 2, 0, "ceg1\\2009\\hiany");   // missing
    AddRow(1, 4, 3, 5, "ceg1\\2009\\harom");   // not marked, no results
    f.checkIds = {1401};
    f.saveIds = {1401};
    TClientDataSet& ds = *f.dbData;
    ASSERT_TRUE(ds.FindKey({1, 4, 1}));
    ds.Edit();
    ds.FieldByName("checked")->SetAsBoolean(true);
    ds.FieldByName("saved")->SetAsBoolean(false);
    ds.Post();
    ASSERT_TRUE(ds.FindKey({1, 4, 3}));  // the current row is drawn selected: keep it off the rows read
    f.resize(1200, 700);
    f.show();
    QApplication::processEvents();
    TDBGrid& grid = *f.gridDb;
    const QImage image = grid.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    auto cell = [&](int row, int column) { return grid.visualRect(grid.model()->index(row, column)); };
    auto isRed = [](QRgb c) { return qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90; };
    auto longestRedRun = [&](const QRect& r) {
        int longest = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(), run = 0; x <= r.right(); ++x) {
                run = isRed(image.pixel(x, y)) ? run + 1 : 0;
                longest = std::max(longest, run);
            }
        return longest;
    };
    auto distinctColours = [&](const QRect& r) {
        std::set<QRgb> colours;
        for (int y = r.top() + 1; y < r.bottom(); ++y)
            for (int x = r.left() + 1; x < r.right(); ++x)
                colours.insert(image.pixel(x, y));
        return colours.size();
    };
    enum { kName = 1, kPath = 2, kCheck = 5, kChecked = 6, kSave = 7, kSaved = 8 };
    // The missing row: its text red with a line through it; its mark cells empty.
    EXPECT_GE(longestRedRun(cell(1, kName)), 12);
    EXPECT_EQ(longestRedRun(cell(0, kName)), 0);
    EXPECT_EQ(longestRedRun(cell(2, kName)), 0);
    for (int column : {kCheck, kSave, kChecked, kSaved})
        EXPECT_EQ(distinctColours(cell(1, column)), 1u) << column;
    // Check boxes where the row has a size: a ticked one differs from an empty one.
    EXPECT_GT(distinctColours(cell(0, kCheck)), 1u);
    EXPECT_GT(distinctColours(cell(2, kCheck)), 1u);
    EXPECT_NE(image.copy(cell(0, kCheck)), image.copy(cell(2, kCheck)));
    EXPECT_EQ(image.copy(cell(0, kCheck)), image.copy(cell(0, kSave)).scaled(cell(0, kCheck).size()));
    // Result icons: success for checked, error for saved badly, at (middle - height / 2, top + 1).
    auto iconAt = [&](const QRect& r, const QIcon& icon) {
        const QImage want = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        const int left = (r.left() + r.left() + r.width()) / 2 - r.height() / 2;
        int compared = 0, same = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (qAlpha(want.pixel(x, y)) == 255) {
                    ++compared;
                    same += image.pixel(left + x, r.top() + 1 + y) == (want.pixel(x, y) | 0xff000000u) ? 1 : 0;
                }
        return compared > 0 && same == compared;
    };
    EXPECT_TRUE(iconAt(cell(0, kChecked), MendoIcons::Success()));
    EXPECT_TRUE(iconAt(cell(0, kSaved), MendoIcons::Error()));
    EXPECT_EQ(distinctColours(cell(2, kChecked)), 1u);  // no result yet: nothing drawn
    // The path: as a cell showing the text with "/" would be drawn.
    QImage expected(cell(0, kPath).size(), QImage::Format_RGB32);
    {
        QPainter painter(&expected);
        painter.translate(-cell(0, kPath).topLeft());
        ASSERT_TRUE(ds.FindKey({1, 4, 1}));
        TGridCanvas canvas{painter, QColor(image.pixel(cell(0, kPath).topLeft() + QPoint(1, 1))), grid.font(),
                           grid.palette().color(QPalette::Text)};
        const std::string shown = "ceg1/2009/merleg";
        grid.DefaultDrawColumnCell(canvas, cell(0, kPath), kPath, &shown);
        ASSERT_TRUE(ds.FindKey({1, 4, 3}));
    }
    EXPECT_EQ(image.copy(cell(0, kPath)), expected);
}

TEST_F(Window, ReportLines)
{
    TMendoForm& f = Form();
    using Flag = TMendoForm::ReportFlag;
    f.Report(Flag::Success, "-hiba");
    f.Report(Flag::Error, "+siker");
    f.Report(Flag::Error, "két\r\nszó\nmarad\rígy");
    f.Report(Flag::Success, "sima");
    auto lines = ReportLines();
    EXPECT_EQ(lines, std::vector<std::string>({"hiba", "siker", "kétszó\nmarad\rígy", "sima"}));
    auto icon = [&](int i) { return f.lvJelentes->topLevelItem(i)->icon(0).cacheKey(); };
    EXPECT_EQ(icon(0), MendoIcons::Error().cacheKey());
    EXPECT_EQ(icon(1), MendoIcons::Success().cacheKey());
    EXPECT_EQ(icon(2), MendoIcons::Error().cacheKey());
    EXPECT_EQ(icon(3), MendoIcons::Success().cacheKey());

    f.resize(900, 600);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    for (int i = 0; i < 200; ++i)
        f.Report(Flag::Success, "sor " + std::to_string(i));
    QCoreApplication::processEvents();
    QRect last = f.lvJelentes->visualItemRect(f.lvJelentes->topLevelItem(f.lvJelentes->topLevelItemCount() - 1));
    EXPECT_TRUE(f.lvJelentes->viewport()->rect().intersects(last));
}

TEST_F(Window, ColumnsFillTheGridAsTheWindowResizes)
{
    TMendoForm& f = Form();
    f.FormCreate();
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    for (QSize size : {QSize(1000, 700), QSize(1300, 750), QSize(1100, 700)}) {
        f.resize(size);
        QCoreApplication::processEvents();
        int total = 0;
        for (int i = 0; i < f.gridDb->ColumnCount(); ++i)
            total += f.gridDb->Column(i).Width + 1;
        EXPECT_LE(total, f.gridDb->ClientWidth()) << size.width();
        EXPECT_GE(total, f.gridDb->ClientWidth() - 2 * f.gridDb->ColumnCount()) << size.width();
        EXPECT_EQ(f.gridDb->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }
    f.close();
}

// The window fits a 1366 x 768 screen with a panel, frame and title bar included, and height it gets
// beyond its least goes to the database grid, not to the settings or the report below it.
TEST_F(Window, FitsASmallScreenAndGivesHeightToTheGrid)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(screen->size(), QSize(1366, 768));
    constexpr int kPanel = 48;
    // Title bars are 24 to 40 pixels high; the other sides of the frame as the window system has them.
    constexpr int kTitleBar = 40;
    TMendoForm& f = Form();
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    const QMargins frame = f.windowHandle()->frameMargins();
    const int roomHeight = 768 - kPanel - std::max(frame.top(), kTitleBar) - frame.bottom();
    const QSize least = f.minimumSizeHint();
    EXPECT_LE(least.width() + frame.left() + frame.right(), 1366);
    EXPECT_LE(least.height(), roomHeight) << least.height();
    EXPECT_LE(f.minimumHeight(), roomHeight);

    f.resize(1000, least.height());
    QApplication::processEvents();
    const int grid = f.gridDb->height(), settings = f.Panel6->height(), report = f.lvJelentes->height();
    f.resize(1000, roomHeight);
    QApplication::processEvents();
    EXPECT_EQ(f.gridDb->height(), grid + (roomHeight - least.height()));
    EXPECT_EQ(f.Panel6->height(), settings);
    EXPECT_EQ(f.lvJelentes->height(), report);
}

TEST_F(Window, PanelToggleTwiceGivesTheStartLayout)
{
    TMendoForm& f = Form();
    f.resize(1000, 700);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    QCoreApplication::processEvents();
    auto heights = [&] {
        return std::vector<int>{f.GroupBox1->height(), f.grpDb->height(), f.Panel6->height(), f.grpJelentes->height()};
    };
    const auto start = heights();
    f.SpeedButton3Click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.grpDb->isHidden());
    EXPECT_GT(f.grpJelentes->height(), start[3]);
    f.SpeedButton3Click();
    QCoreApplication::processEvents();
    EXPECT_EQ(heights(), start);
}

TEST_F(Window, FormCloseDeletesTheCheckerOnlyWhenThere)
{
    const std::string checker = TMendoForm::CheckerFolder() + "/" + kCheckerFileName;
    std::ofstream(checker) << "x";
    Form().FormClose();
    EXPECT_FALSE(std::filesystem::exists(checker));
    form.reset();
    Form().FormClose();  // nothing there: nothing happens
    EXPECT_FALSE(std::filesystem::exists(checker));
}

// The close touches nothing outside the private temporary folder: with that folder refused (open
// to others) a "mendochk" in the current folder stays, and a missing folder is not made.
TEST_F(Window, FormCloseStaysInsideThePrivateFolder)
{
    std::filesystem::create_directories(dir + "/cwd");
    const ScopedCurrentPath inCwd(dir + "/cwd");
    std::ofstream(kCheckerFileName) << "a user's file";
    struct Case {
        const char* name;
        bool folderThere;
    } cases[] = {{"refused private folder", true}, {"no private folder yet", false}};
    for (const Case& c : cases) {
        const std::string tmp = dir + "/tmp-" + std::to_string(&c - cases);
        const std::string privateFolder = tmp + "/mendo-" + std::to_string(::getuid());
        std::filesystem::create_directories(tmp);
        if (c.folderThere) {
            std::filesystem::create_directories(privateFolder);
            ::chmod(privateFolder.c_str(), 0777);
            std::ofstream(privateFolder + "/" + kCheckerFileName) << "planted";
        }
        {
            const ScopedEnv tmpdir("TMPDIR", tmp);
            form.reset();
            Form().close();
        }
        EXPECT_EQ(Read(kCheckerFileName), "a user's file") << c.name;
        EXPECT_EQ(std::filesystem::exists(privateFolder), c.folderThere) << c.name;
        if (c.folderThere) {  // not ours to judge: a folder others can write into is left alone
            EXPECT_TRUE(std::filesystem::exists(privateFolder + "/" + kCheckerFileName));
        }
    }
}

TEST_F(Window, MarkCellsCountersAndTheAllBoxes)
{
    TMendoForm& f = Form();
    AddRow(0, 0, 0, 10);
    AddRow(1, 3, 2, 5);
    AddRow(1, 4, 1, 0);  // a missing database
    AddRow(5, 1, 1, 7);
    AddRow(5, 2, 1, 7);
    f.dbData->First();
    f.show();
    f.resize(1000, 700);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    QCoreApplication::processEvents();

    auto click = [&](int row, int column) {
        QRect cell = f.gridDb->visualRect(f.gridDb->model()->index(row, column));
        QTest::mouseClick(f.gridDb->viewport(), Qt::LeftButton, {}, cell.center());
    };
    click(1, 5);  // check of 001:03:002
    EXPECT_EQ(f.checkIds, std::set<int>({1302}));
    EXPECT_EQ(f.labCheckCount->text(), "Ellenőrzésre kijelölt: 1 (1)");
    click(1, 5);  // and off again
    EXPECT_TRUE(f.checkIds.empty());
    click(2, 5);  // size 0: no mark
    click(2, 7);
    click(3, 1);  // another column: no mark
    EXPECT_TRUE(f.checkIds.empty());
    EXPECT_TRUE(f.saveIds.empty());
    click(3, 7);
    EXPECT_EQ(f.saveIds, std::set<int>({5101}));
    EXPECT_EQ(f.labSaveCount->text(), "Mentésre kijelölt: 1 (1)");

    // "Mind mentése" with the company filter on company 5: only its rows and the system database's.
    f.dbData->SetFilter("ceg = 5 or ceg = 0");
    f.dbData->SetFiltered(true);
    f.chkMindSave->setChecked(true);
    f.chkMindCheckClick(f.chkMindSave);
    EXPECT_EQ(f.saveIds, std::set<int>({0, 5101, 5201}));
    EXPECT_EQ(f.labSaveCount->text(), "Mentésre kijelölt: 3");
    f.chkMindSave->setChecked(false);
    f.chkMindCheckClick(f.chkMindSave);
    EXPECT_TRUE(f.saveIds.empty());

    // Five marked for checking, of which the filter shows two.
    f.checkIds = {0, 1302, 1401, 5101, 9999};
    Refetch();
    f.UpdateMarkCounters();
    EXPECT_EQ(f.labCheckCount->text(), "Ellenőrzésre kijelölt: 2 (5)");
}

TEST_F(Window, MarkListsWrittenAndRead)
{
    TMendoForm& f = Form();
    AddRow(0, 0, 0, 10);
    AddRow(1, 3, 2, 5);
    AddRow(1, 4, 1, 0);
    AddRow(1000, 1, 1, 3);
    f.checkIds = {0, 1302, 1000101};
    f.saveIds = {1302, 1401};  // 1401 has size 0: in the set, but not marked, not written
    Refetch();
    f.SaveSelections();
    const std::string ini = Read(settings);
    EXPECT_NE(ini.find("checkdb=000:00:000,001:03:002,1000:01:001\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("savedb=001:03:002\r\n"), std::string::npos) << ini;

    struct Case {
        const char* checkdb;
        std::set<int> ids;
    } cases[] = {
        {"", {}},
        {"001:03:002,", {1302}},       // a trailing comma left by hand
        {"1:3:2", {1302}},             // no leading zeros needed
        {"1:3,1:3:2:0,0:0:0", {0}},    // two or four parts: skipped
        {"1:3:2,001:03:002", {1302}},  // duplicates: one mark
        {"1:4:1", {1401}},             // size 0: in the set all the same
        {"9:9:9,x:1:2", {}},           // rows not there, parts not numbers
        {"0:0:0 1:3:2", {0, 1302}},    // blanks separate too
    };
    for (const Case& c : cases) {
        WriteSettings(std::string("[parameter]\ncheckdb=") + c.checkdb + "\n");
        f.LoadSelections();
        EXPECT_EQ(f.checkIds, c.ids) << c.checkdb;
        // Shown marks count only rows with a size: the size-0 row's mark is in the set alone.
        f.UpdateMarkCounters();
        EXPECT_EQ(f.labCheckCount->text().toStdString(),
                  "Ellenőrzésre kijelölt: " + std::to_string(c.ids.size() - c.ids.count(1401)) + " (" +
                      std::to_string(c.ids.size()) + ")")
            << c.checkdb;
    }

    // Marks of rows the filter hides are not written at close.
    f.checkIds = {0, 1302};
    Refetch();
    f.dbData->SetFilter("ceg = 0");
    f.dbData->SetFiltered(true);
    f.SaveSelections();
    EXPECT_NE(Read(settings).find("checkdb=000:00:000\n"), std::string::npos);
}

TEST_F(Window, SettingsExchangeAndProtectedPassword)
{
    WriteSettings(
        "[parameter]\ndb_path=/inst\nbackup_path=/ment\nftpurl=host/mentes\nftpusr=u\nftppwd=clear\n"
        "ftppassive=5\nsajat_ftp=1\n");
    TMendoForm& f = Form();
    f.ExchangeSettings(TMendoForm::SettingsExchange::Read);
    EXPECT_EQ(f.edDbPath->text(), "/inst");
    EXPECT_EQ(f.edFTPPwd->text(), "clear");  // an old clear-text password keeps working
    EXPECT_TRUE(f.chkPassiveFTP->isChecked());
    EXPECT_TRUE(f.radEgyediFTP->isChecked());
    f.ExchangeSettings(TMendoForm::SettingsExchange::Write);
    const std::string ini = Read(settings);
    EXPECT_NE(ini.find("ftppassive=1\n"), std::string::npos);
    EXPECT_EQ(ini.find("clear"), std::string::npos);  // stored protected from now on

    form.reset();
    Form().ExchangeSettings(TMendoForm::SettingsExchange::Read);
    EXPECT_EQ(Form().edFTPPwd->text(), "clear");
    EXPECT_EQ(Form().edFTPPath->text(), "host/mentes");
}

// The password cannot be protected (the key file is open to others): every other key is written
// all the same, and nothing is reported.
TEST_F(Window, SettingsWrittenWhenThePasswordCannotBeProtected)
{
    const std::string keyFile = std::string(std::getenv("XDG_CONFIG_HOME")) + "/trazo/secret.key";
    std::filesystem::create_directories(std::filesystem::path(keyFile).parent_path());
    if (!std::filesystem::exists(keyFile))
        std::ofstream(keyFile) << std::string(32, 'k');
    ::chmod(keyFile.c_str(), 0644);
    TMendoForm& f = Form();
    f.edDbPath->setText("/inst");
    f.edFTPPwd->setText("titok");
    f.chkPassiveFTP->setChecked(true);
    f.chkAutoSave->setChecked(true);
    f.chkLogSave->setChecked(true);
    f.radEgyediFTP->setChecked(true);
    f.ExchangeSettings(TMendoForm::SettingsExchange::Write);
    ::chmod(keyFile.c_str(), 0600);
    const std::string ini = Read(settings);
    for (const char* line : {"db_path=/inst", "ftppassive=1", "autosave=1", "logsave=1", "sajat_ftp=1"})
        EXPECT_NE(ini.find(line), std::string::npos) << line << "\n" << ini;
    EXPECT_EQ(ini.find("titok"), std::string::npos);  // never in clear
    EXPECT_EQ(f.lvJelentes->topLevelItemCount(), 0);
}

// Another program holds the settings file: the close waits for it once, however many keys it
// writes, and says once which file could not be saved and why.
TEST_F(Window, CloseWithTheSettingsFileHeldByAnotherProgram)
{
    WriteSettings("[parameter]\r\nftpusr=u\r\n");
    TMendoForm& f = Form();
    AddRow(0, 0, 0, 10);
    f.checkIds = {0};
    Refetch();
    const HeldFile held(settings);
    ASSERT_TRUE(held.Locked());
    std::vector<QString> told;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            told.push_back(box->text());
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    answer.start(20);
    f.show();
    const auto start = std::chrono::steady_clock::now();
    f.mnuKilep->trigger();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(told, std::vector<QString>{QString::fromStdString("A beállítások nem menthetők.\n" + settings +
                                                                ": egy másik program fogja")});
    EXPECT_LT(took, std::chrono::seconds(20));
    EXPECT_EQ(Read(settings), "[parameter]\r\nftpusr=u\r\n");
}

TEST_F(Window, SizeEstimate)
{
    SetThousandSeparator(std::string(" "));
    TMendoForm& f = Form();
    AddRow(1, 1, 1, 3000);
    AddRow(1, 1, 2, 2000);
    AddRow(1, 1, 3, 4995);
    AddRow(1, 1, 4, 60000000);
    struct Case {
        std::set<int> ids;
        const char* text;
    } cases[] = {
        {{}, "0 KB"},
        {{1101, 1102}, "1 MB"},
        {{1103}, "999 KB"},
        {{1104}, "12 000 MB"},
    };
    for (const Case& c : cases) {
        f.saveIds = c.ids;
        Refetch();
        f.EstimateSaveSize();
        EXPECT_EQ(f.txtKbSize->text().toStdString(), c.text);
    }
    SetThousandSeparator(std::nullopt);
}
