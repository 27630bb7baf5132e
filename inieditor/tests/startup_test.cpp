/*
 * Drives the main editor window through the PelkoTest fixture. It checks the state at start-up,
 * the captions, tooltips and tab order, the command-line gate on writing, switching between CFG
 * and local mode, upper-casing on focus loss, and what closing stores. Each test gets the window
 * from Start, sometimes after seeding stored settings or INI files in the fixture's temporary
 * folder. It then works the widgets directly or with synthetic events. The last test runs the
 * built program twice as separate processes to check that the second instance exits while the
 * first keeps running.
 */
#include "pelko_fixture.h"

#include "inieditor/help_form.h"
#include "platform/win/install_settings.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <thread>

namespace fs = std::filesystem;

namespace {

// These are the fifteen names FirstStartWithoutSettings expects in the file box, in this order;
// the first, trazo.ini, is the one selected at start.
const QStringList kFixedFiles = {"trazo.ini",    "anyag.ini",    "penzugy.ini",  "fokonyv.ini", "szamla.ini",
                                 "rendeles.ini", "nyilv.ini",    "munkalap.ini", "merleg.ini",  "berszam.ini",
                                 "partner.ini",  "listform.ini", "devszla.ini",  "penzlev.ini", "rendlev.ini"};

// Sends a FocusOut event straight to the widget without moving real focus, so focus-out handling
// can be checked on a window that is not shown. The default reason is a tab, and PopupFocusReason
// stands for opening a drop-down list.
void LoseFocus(QWidget* widget, Qt::FocusReason reason = Qt::TabFocusReason)
{
    QFocusEvent event(QEvent::FocusOut, reason);
    QApplication::sendEvent(widget, &event);
}

}  // namespace

TEST_F(PelkoTest, FirstStartWithoutSettings)
{
    // No setting has been stored, so each value checked here is the window's default: local mode,
    // path /tzx, the create box disabled and unchecked, and no message shown.
    CfgIniChange& w = Start();
    EXPECT_EQ(w.path->text(), "/tzx");
    EXPECT_TRUE(w.confoption[1]->isChecked());
    EXPECT_FALSE(w.confoption[0]->isChecked());
    EXPECT_EQ(w.pathlabel->text(), "TZX munkakönyvtára:");
    EXPECT_EQ(w.filecombo->currentText(), "trazo.ini");
    EXPECT_EQ(Items(w.filecombo), kFixedFiles);
    EXPECT_FALSE(w.createchk->isEnabled());
    EXPECT_FALSE(w.createchk->isChecked());
    EXPECT_TRUE(w.LoadLabel->isEnabled());
    // Compare WriteKeywordMustBeTheWholeCommandLine, where only an exact keyword enables this
    // button.
    EXPECT_FALSE(w.changebtn->isEnabled());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(PelkoTest, ControlsOfTheMainWindow)
{
    CfgIniChange& w = Start();
    EXPECT_EQ(w.windowTitle(), "Pelko - Trazo INI Driver");
    // Each row pairs a control with its expected caption and tooltip. The caption is empty for
    // controls that are neither labels nor buttons, and for the caption-less check box.
    struct Case {
        QWidget* control;
        QString caption;
        QString tooltip;
    } cases[] = {
        {w.createlabel, "Van már ott INI",
         "Csak meglévő fájlba ír,ha ki van pipálva. Egyébként létre is hozza, ha nincs még fájl."},
        {w.createchk, "", ""},
        {w.confoption[0], "CFG-s telepítés",
         "Csak a parancsikon van a gépen. (a program egy példányban van telepítve a hálózaton, ezt indítja "
         "mindenki RAIMAID=.... ikonhivatkozással)"},
        {w.confoption[1], "Lokális telepítés", "A program a helyi lemezen van. (adat lehet hálózaton)"},
        {w.dirbtn, "", "Könyvtárak tallózása."},
        {w.filelabel, "Fájl:", ""},
        {w.LoadLabel, "Mutat F9", "dupla kattintással megjeleníti a fájl tatalmát."},
        {w.filecombo, "", "Itt választható ki a módosítandó INI fájl. (lásd: INI help)"},
        {w.sectionLabel, "Szekció neve", ""},
        {w.section, "", "[SZEKCIÓ] ami a bejegyzéseket csoportosítja."},
        {w.bejegyzesLabel, "bejegyzés", ""},
        {w.keyname, "", "TZX+ program működését befolyásoló bejegyzés."},
        {w.ertekLabel, "Érték", ""},
        {w.value, "", "Bejegyzéshez megadható érték."},
        {w.Command1, "&Minta", "Kitöltési útmutató"},
        {w.readbtn, "INI &help", "Help betöltése."},
        {w.changebtn, "&Beírás", "INI kitöltése a fent megadott adatokkal."},
        {w.infolabel, "", "Monitor"},
        {w.exitbtn, "&Kilépés", "Alkalmazás bezárása"},
        {w.Command3, "Munkakönyvtár megnyitása intézővel", ""},
        {w.Command2, "Adatbázis könyvtár megnyitása intézővel", ""},
    };
    for (const Case& c : cases) {
        // The caption is read from QLabel::text or QAbstractButton::text. For combo boxes and line
        // edits it stays empty, which is what the table expects for them.
        QString caption;
        if (auto* label = qobject_cast<QLabel*>(c.control))
            caption = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(c.control))
            caption = button->text();
        EXPECT_EQ(caption, c.caption) << c.caption.toStdString();
        EXPECT_EQ(c.control->toolTip(), c.tooltip) << c.caption.toStdString();
    }
    EXPECT_TRUE(w.infolabel->font().bold());
    EXPECT_FALSE(w.filecombo->isEditable());
    EXPECT_TRUE(w.section->isEditable());
    EXPECT_TRUE(w.keyname->isEditable());
    // LoadLabel must sit inside the Shape1 frame, not directly on the window.
    EXPECT_TRUE(w.LoadLabel->parentWidget() == w.Shape1);
    // Neither the minimise nor the maximise button hint may be set.
    EXPECT_FALSE(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

    // The tab order, read along the focus chain from the path box.
    const QList<QWidget*> expected = {w.path,      w.filecombo, w.section, w.keyname,       w.value,
                                      w.changebtn, w.createchk, w.exitbtn, w.confoption[0], w.confoption[1],
                                      w.Command1,  w.readbtn,   w.dirbtn,  w.Command2,      w.Command3};
    // Walks nextInFocusChain from the path box and collects each expected widget the first time it
    // appears, skipping any other widget in the chain. The 500-step cap ends the walk if an
    // expected widget never turns up in the circular chain, and the loop stops as soon as all
    // fifteen are found.
    QList<QWidget*> order;
    QWidget* at = w.path;
    for (int step = 0; step < 500 && order.size() < expected.size(); ++step, at = at->nextInFocusChain())
        if (expected.contains(at) && !order.contains(at))
            order << at;
    EXPECT_EQ(order, expected);
}

TEST_F(PelkoTest, WriteKeywordMustBeTheWholeCommandLine)
{
    // Each row gives the keyword stored in prog/Pelko.ini, stored plainly or through SetSecret,
    // the command line passed to Start, and whether writing should be enabled. The rows show the
    // match is exact and case-sensitive: a leading or trailing space, other case or an extra word
    // turns writing off, and an empty command line never matches, also when no keyword is stored.
    struct Case {
        const char* stored;  // nullptr: no keyword set
        bool protectedValue;
        const char* commandLine;
        bool writable;
    } cases[] = {
        {"pelko_iras", false, "pelko_iras", true},
        {"pelko_iras", true, "pelko_iras", true},
        {"pelko_iras", false, "pelko_iras ", false},
        {"pelko_iras", false, " pelko_iras", false},
        {"pelko_iras", false, "PELKO_IRAS", false},
        {"pelko_iras", false, "Pelko_iras", false},
        {"pelko_iras", false, "pelko_iras x", false},
        {"pelko_iras", false, "", false},
        {nullptr, false, "", false},
    };
    for (const Case& c : cases) {
        // The settings file is removed first so each row sees only its own keyword, not one left
        // by the previous row.
        fs::remove(dir.file("prog/Pelko.ini"));
        win::InstallSettings settings(dir.file("prog/Pelko.ini"));
        // The protected row checks that a keyword stored through SetSecret matches just like a
        // plain value.
        if (c.stored && c.protectedValue)
            settings.SetSecret("WriteKeyword", c.stored);
        else if (c.stored)
            settings.SetValue("WriteKeyword", c.stored);
        EXPECT_EQ(Start(c.commandLine).changebtn->isEnabled(), c.writable) << "'" << c.commandLine << "'";
    }
}

TEST_F(PelkoTest, StoredModeOtherThanTzxStartsInCfgMode)
{
    // Only the exact value tzx gives local mode. An empty value, upper case and a trailing space
    // all fall back to CFG mode, which changes the path label, enables and checks the create box,
    // and disables LoadLabel.
    for (const char* stored : {"cfg", "", "TZX", "tzx "}) {
        Setting("confoption", stored);
        CfgIniChange& w = Start();
        EXPECT_TRUE(w.confoption[0]->isChecked()) << stored;
        EXPECT_EQ(w.pathlabel->text(), "CFG mappa elérési út:");
        EXPECT_TRUE(w.createchk->isEnabled());
        EXPECT_TRUE(w.createchk->isChecked());
        EXPECT_FALSE(w.LoadLabel->isEnabled());
        EXPECT_EQ(w.filecombo->currentText(), "trazo.ini");
    }
}

TEST_F(PelkoTest, StoredPathAndLocalModeLoadTrazoIni)
{
    // trazo.ini is written in code page 1250 under tzx/. With that folder stored as the path and
    // local mode stored, start-up fills the section box with the section names in file order.
    WriteCp1250("tzx/trazo.ini", "[MODULOK]\r\nDBPATH=x\r\n[EGYEB]\r\n");
    Setting("path", dir.file("tzx"));
    Setting("confoption", "tzx");
    CfgIniChange& w = Start();
    EXPECT_EQ(w.path->text().toStdString(), dir.file("tzx"));
    EXPECT_EQ(Items(w.section), (QStringList{"MODULOK", "EGYEB"}));
}

TEST_F(PelkoTest, ModeChange)
{
    WriteCp1250("tzx/trazo.ini", "[MODULOK]\r\nDBPATH=x\r\n");
    Setting("path", dir.file("tzx"));
    CfgIniChange& w = Start();
    // Choosing a section and then a key loads that key's value, so the switch to CFG mode below
    // has something to clear.
    Choose(w.section, "MODULOK");
    Choose(w.keyname, "DBPATH");
    ASSERT_EQ(w.value->text(), "x");

    // Switching to CFG mode empties the section and key lists and the value box, and greys
    // LoadLabel.
    w.confoption[0]->click();
    EXPECT_EQ(w.pathlabel->text(), "CFG mappa elérési út:");
    EXPECT_TRUE(w.createchk->isEnabled());
    EXPECT_TRUE(w.createchk->isChecked());
    EXPECT_FALSE(w.LoadLabel->isEnabled());
    EXPECT_EQ(w.LoadLabel->palette().color(QPalette::WindowText), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(w.section->count(), 0);
    EXPECT_EQ(w.keyname->count(), 0);
    EXPECT_EQ(w.value->text(), "");
    // In CFG mode choosing a file loads nothing.
    Choose(w.filecombo, "trazo.ini");
    EXPECT_EQ(w.section->count(), 0);

    // Back in local mode, the file still chosen (trazo.ini) is loaded again, so its section
    // returns without choosing anything.
    w.confoption[1]->click();
    EXPECT_EQ(w.pathlabel->text(), "TZX munkakönyvtára:");
    EXPECT_FALSE(w.createchk->isEnabled());
    EXPECT_FALSE(w.createchk->isChecked());
    EXPECT_TRUE(w.LoadLabel->isEnabled());
    EXPECT_EQ(w.LoadLabel->palette().color(QPalette::WindowText), QColor(0x3A, 0x6E, 0xA5));
    EXPECT_EQ(Items(w.section), (QStringList{"MODULOK"}));
}

TEST_F(PelkoTest, SectionAndKeyTurnUpperCaseWhenTheyLoseTheFocus)
{
    CfgIniChange& w = Start();
    // setEditText and setText send no focus events, so only the LoseFocus calls below can change
    // the case.
    w.section->setEditText("paraméterek");
    w.keyname->setEditText("rendszerdatum");
    w.value->setText("kisbetű");
    // Opening a list is no loss of focus.
    LoseFocus(w.section, Qt::PopupFocusReason);
    EXPECT_EQ(w.section->currentText(), "paraméterek");
    LoseFocus(w.section);
    LoseFocus(w.keyname);
    // value is a plain line edit and keeps its lower case.
    LoseFocus(w.value);
    EXPECT_EQ(w.section->currentText(), "PARAMÉTEREK");
    EXPECT_EQ(w.keyname->currentText(), "RENDSZERDATUM");
    EXPECT_EQ(w.value->text(), "kisbetű");

    // The same when the user types and tabs on.
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.keyname->setFocus();
    w.keyname->setEditText("");
    // While typing, the text stays as typed; upper-casing happens only when Tab moves the focus on
    // to value.
    QTest::keyClicks(w.keyname, "lm_name");
    EXPECT_EQ(w.keyname->currentText(), "lm_name");
    QTest::keyClick(w.keyname, Qt::Key_Tab);
    EXPECT_TRUE(w.value->hasFocus());
    EXPECT_EQ(w.keyname->currentText(), "LM_NAME");
}

TEST_F(PelkoTest, LeavingAnInputFieldClearsTheInfoLabel)
{
    CfgIniChange& w = Start();
    for (QWidget* field : {static_cast<QWidget*>(w.filecombo), static_cast<QWidget*>(w.section),
                           static_cast<QWidget*>(w.keyname), static_cast<QWidget*>(w.value)}) {
        // The label is refilled before each field so that a clear made by the previous field
        // cannot make this check pass.
        w.infolabel->setText("3 kész>");
        LoseFocus(field);
        EXPECT_EQ(w.infolabel->text(), "") << field->toolTip().toStdString();
    }
    // The path box is the exception: leaving it keeps the label text.
    w.infolabel->setText("3 kész>");
    LoseFocus(w.path);
    EXPECT_EQ(w.infolabel->text(), "3 kész>");
}

TEST_F(PelkoTest, HelpWindowOpenedTwiceAddsTheListFileNamesOnce)
{
    // pelko.txt under cwd adds one name to the file box, giving sixteen items together with the
    // fifteen fixed names.
    dir.write("cwd/pelko.txt", "extra.ini\r\n");
    CfgIniChange& w = Start();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(w.filecombo->count(), 16);
    // Opening and closing the help window twice must leave the count at sixteen, so the list names
    // are not added again on a second opening.
    for (int i = 0; i < 2; ++i) {
        w.Command1->click();
        ASSERT_TRUE(w.helpForm);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.helpForm));
        w.helpForm->Visszabtn->click();
        // helpForm reads as null once DeleteClosedWindows has run, so it never points at a deleted
        // window.
        DeleteClosedWindows();
        EXPECT_FALSE(w.helpForm);
        // The main window is made active again before the next round opens the help over it.
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    EXPECT_EQ(w.filecombo->count(), 16);
}

TEST_F(PelkoTest, ClosingStoresThePathAndTheMode)
{
    {
        CfgIniChange& w = Start();
        // A path that does not exist is still stored exactly as typed.
        w.path->setText("/nincs/ilyen/mappa");
        w.confoption[0]->click();
        w.show();
        // The help window is opened so the close can be checked to take it down as well.
        w.Command1->click();
        ASSERT_TRUE(w.helpForm);
        w.close();
        // The other windows of the program close with it.
        DeleteClosedWindows();
        EXPECT_FALSE(w.helpForm);
        EXPECT_EQ(StoredSetting("path"), "/nincs/ilyen/mappa");
        EXPECT_EQ(StoredSetting("confoption"), "cfg");
    }
    // A fresh start reads back what the first window stored.
    CfgIniChange& w = Start();
    EXPECT_EQ(w.path->text(), "/nincs/ilyen/mappa");
    EXPECT_TRUE(w.confoption[0]->isChecked());
    w.confoption[1]->click();
    w.path->setText("/masik");
    w.show();
    // The exit button hides the window and stores the path and mode just as closing does.
    w.exitbtn->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(StoredSetting("path"), "/masik");
    EXPECT_EQ(StoredSetting("confoption"), "tzx");
}

TEST_F(PelkoTest, SecondStartEndsAtOnce)
{
    // Only catches a hang: a start or an end takes seconds on a busy machine.
    constexpr int kHangMs = 5 * 60 * 1000;
    // The program is built beside its tests.
    const QString program = QCoreApplication::applicationDirPath() + "/Pelko";
    // The test cannot run without the built executable beside the tests, so it stops here.
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    fs::create_directories(dir.file("run"));
    // Qt expects the runtime folder to have owner-only permissions, and the lock file is looked
    // for in this folder.
    fs::permissions(dir.file("run"), fs::perms::owner_all);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform needs no display. The runtime and config folders inside the temporary
    // folder put the lock and any saved settings where the test can check them.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.file("run")));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir.file("config")));
    auto start = [&](QProcess& process) {
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QString::fromStdString(dir.file("cwd")));
        process.start(program, {});
        ASSERT_TRUE(process.waitForStarted(kHangMs));
    };

    QProcess first;
    start(first);
    // Polls every 20 ms, up to the hang limit, for the first instance's lock file, so the second
    // start happens only once the first holds the lock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangMs);
    while (!fs::exists(dir.file("run/Pelko.lock")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(dir.file("run/Pelko.lock")));

    QProcess second;
    start(second);
    // The second instance must exit on its own with code 0 while the first keeps running.
    EXPECT_TRUE(second.waitForFinished(kHangMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    // Nothing was saved by either.
    EXPECT_FALSE(fs::exists(dir.file("config/trazo")));

    // The first instance is killed rather than closed, and the wait collects the process before
    // the test ends.
    first.kill();
    first.waitForFinished(kHangMs);
}
