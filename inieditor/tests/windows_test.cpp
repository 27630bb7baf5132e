/*
 * Drives the secondary windows of the editor through the PelkoTest fixture: the file viewer, the
 * folder picker, and the help and example windows. Tests open each one from the main window by
 * button, double click or F9. They then check its controls, that the main window's pointer to it
 * reads null once it is deleted, and what it writes back into the path box. Other tests cover
 * where INI files are looked up, folders and help opened as URLs, window placement over the main
 * window, and message boxes shown as plain text.
 */
#include "pelko_fixture.h"

#include "inieditor/folder_browse.h"
#include "inieditor/help_form.h"
#include "inieditor/text_form.h"
#include "inieditor/trazo_ini_modul.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace fs = std::filesystem;

TEST_F(PelkoTest, ViewerShowsTheChosenFileInOneWindow)
{
    WriteCp1250("tzx/penzugy.ini", "[PARAMETEREK]\r\nRENDSZERDATUM=1\r\n");
    WriteCp1250("tzx/anyag.ini", "[ANYAG]\r\nNÉV=ő\r\n");
    Setting("path", dir.file("tzx"));
    CfgIniChange& w = Start();

    Choose(w.filecombo, "penzugy.ini");
    // F9 in the key box opens the viewer for the file chosen in the file box.
    QTest::keyClick(w.keyname, Qt::Key_F9);
    ASSERT_TRUE(w.viewer);
    textform* viewer = w.viewer;
    EXPECT_TRUE(viewer->isVisible());
    // The viewer shows the text decoded from code page 1250, with CRLF turned into LF.
    EXPECT_EQ(viewer->filetext->toPlainText(), "[PARAMETEREK]\nRENDSZERDATUM=1\n");

    Choose(w.filecombo, "anyag.ini");
    // A double click on LoadLabel after choosing another file reuses the same viewer and replaces
    // its text.
    QTest::mouseDClick(w.LoadLabel, Qt::LeftButton);
    EXPECT_EQ(w.viewer, viewer);
    EXPECT_EQ(viewer->filetext->toPlainText(), "[ANYAG]\nNÉV=ő\n");
    EXPECT_EQ(viewer->textexitbtn->text(), "&B E Z Á R");

    viewer->textexitbtn->click();
    DeleteClosedWindows();
    EXPECT_FALSE(w.viewer);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(PelkoTest, ViewerReportsAFileThatIsNotThere)
{
    fs::create_directories(dir.file("tzx"));
    Setting("path", dir.file("tzx"));
    Setting("confoption", "cfg");
    CfgIniChange& w = Start();
    // F9 in the section box works in CFG mode too, although LoadLabel is disabled.
    QTest::keyClick(w.section, Qt::Key_F9, Qt::ShiftModifier);
    // The current file, trazo.ini, is absent under tzx, so exactly one message appears and no
    // viewer opens.
    EXPECT_EQ(messages, QStringList{"még nincs ilyen fájl"});
    EXPECT_FALSE(w.viewer);
    // A double click on the disabled LoadLabel does nothing, so the message count stays at one.
    QTest::mouseDClick(w.LoadLabel, Qt::LeftButton);
    EXPECT_EQ(messages.size(), 1);

    // devszla.ini without DBPATH: sought in the form folder of the root.
    messages.clear();
    dir.write("tzx/devszla.ini", "[A]\r\n");
    w.filecombo->setCurrentIndex(w.filecombo->findText("devszla.ini"));
    // The check depends on /form/devszla.ini being absent from the real root.
    ASSERT_FALSE(fs::exists("/form/devszla.ini"));
    QTest::keyClick(w.filecombo, Qt::Key_F9);
    EXPECT_EQ(messages, QStringList{"még nincs ilyen fájl"});
    EXPECT_FALSE(w.viewer);
}

TEST_F(PelkoTest, FolderPickerOpensAndClosesWithDirbtn)
{
    fs::create_directories(dir.file("a/b"));
    CfgIniChange& w = Start();
    w.path->setText(QString::fromStdString(dir.file("a")));
    w.dirbtn->click();
    // dirbtn opens the picker at the folder typed in the path box.
    ASSERT_TRUE(w.picker);
    folderbrowse* picker = w.picker;
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->windowTitle(), "Könyvtárak");
    EXPECT_EQ(picker->Label1->text(), "dupla kattintással választhat");
    EXPECT_EQ(picker->okbtn->text(), "&OK");
    EXPECT_EQ(picker->nobtn->text(), "&Mégse");
    EXPECT_EQ(picker->Dir1->path().toStdString(), dir.file("a"));

    // Opening a folder moves the path box along; closing with dirbtn keeps it.
    // The item of the folder itself: the temporary folder's random name above it may end in "b" too.
    QListWidgetItem* b = nullptr;
    // The picker's items keep their full path under Qt::UserRole; that path is matched here
    // instead of the shown text.
    for (int i = 0; i < picker->Dir1->count(); ++i)
        if (picker->Dir1->item(i)->data(Qt::UserRole).toString().toStdString() == dir.file("a/b"))
            b = picker->Dir1->item(i);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->text().trimmed(), "b");
    // Emitting itemDoubleClicked acts as a double click without needing the item's screen
    // position.
    emit picker->Dir1->itemDoubleClicked(b);
    EXPECT_EQ(w.path->text().toStdString(), dir.file("a/b"));
    // dirbtn while the picker is open closes it and leaves the path box as the picker set it.
    w.dirbtn->click();
    DeleteClosedWindows();
    EXPECT_FALSE(w.picker);
    EXPECT_EQ(w.path->text().toStdString(), dir.file("a/b"));

    // F9 in the path box opens it again; OK takes the folder.
    QTest::keyClick(w.path, Qt::Key_F9);
    ASSERT_TRUE(w.picker);
    // setPath takes a relative path, here the parent of a/b.
    EXPECT_TRUE(w.picker->Dir1->setPath(".."));
    w.picker->okbtn->click();
    DeleteClosedWindows();
    EXPECT_FALSE(w.picker);
    EXPECT_EQ(w.path->text().toStdString(), dir.file("a"));
}

TEST_F(PelkoTest, CancelRestoresThePathTextExactly)
{
    fs::create_directories(dir.file("a/b"));
    CfgIniChange& w = Start();
    const QString typed = QString::fromStdString(dir.file("a")) + "/../a/";
    w.path->setText(typed);
    w.dirbtn->click();
    ASSERT_TRUE(w.picker);
    // Opening the picker rewrites the path box to the normalised folder: a/../a/ becomes a.
    EXPECT_EQ(w.path->text().toStdString(), dir.file("a"));
    ASSERT_TRUE(w.picker->Dir1->setPath("b"));
    EXPECT_EQ(w.path->text().toStdString(), dir.file("a/b"));
    // nobtn restores the text exactly as it was typed, not its normalised form.
    w.picker->nobtn->click();
    EXPECT_EQ(w.path->text(), typed);
}

TEST_F(PelkoTest, FolderPickerLeavesAPathThatIsNotThere)
{
    CfgIniChange& w = Start();
    // The path does not exist, so it stays in the box while the picker opens at the current
    // folder, and no message is shown.
    w.path->setText("/nincs/ilyen");
    w.dirbtn->click();
    ASSERT_TRUE(w.picker);
    EXPECT_EQ(w.path->text(), "/nincs/ilyen");
    EXPECT_EQ(w.picker->Dir1->path(), QDir::currentPath());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(PelkoTest, DriveThatCannotBeReadReturnsToTheDriveBefore)
{
    fs::create_directories(dir.file("drive1/sub"));
    CfgIniChange& w = Start();
    w.path->setText(QString::fromStdString(dir.file("drive1/sub")));
    // The second drive's folder does not exist yet, so it acts as a drive that cannot be read.
    const QStringList drives = {QString::fromStdString(dir.file("drive1")),
                                QString::fromStdString(dir.file("nomedium"))};
    folderbrowse picker(w, drives);
    // The picker lives on the stack, so deleting itself on close is turned off and its destructor
    // frees it instead.
    picker.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(w.path->text().toStdString(), dir.file("drive1/sub"));
    picker.Drive1->setCurrentIndex(0);
    EXPECT_EQ(w.path->text().toStdString(), dir.file("drive1"));

    // Drive1GotFocus is called as focus entering the box would call it, before the change that
    // fails; afterwards the index is back at 0.
    picker.Drive1GotFocus();
    picker.Drive1->setCurrentIndex(1);
    EXPECT_EQ(messages, QStringList{"A meghajtó nem elérhető"});
    EXPECT_EQ(picker.Drive1->currentIndex(), 0);
    EXPECT_EQ(w.path->text().toStdString(), dir.file("drive1"));

    // A drive that can be read opens at its root.
    fs::create_directories(dir.file("nomedium"));
    picker.Drive1->setCurrentIndex(1);
    EXPECT_EQ(w.path->text().toStdString(), dir.file("nomedium"));
}

TEST(FolderPicker, MountedDrivesHoldTheRoot)
{
    // The list of mounted drives must include the root folder.
    EXPECT_TRUE(folderbrowse::MountedDrives().contains("/"));
}

TEST_F(PelkoTest, HelpWindow)
{
    dir.write("cwd/ini.hlp", "help");
    // UrlCatcher collects the URLs the program opens in its urls list, which is checked at the
    // end.
    UrlCatcher catcher;
    CfgIniChange& w = Start();
    w.Command1->click();
    ASSERT_TRUE(w.helpForm);
    HelpForm* help = w.helpForm;
    EXPECT_EQ(help->windowTitle(), "Kitöltési útmutató");
    EXPECT_FALSE(help->windowIcon().isNull());
    EXPECT_EQ(help->Picture1->pixmap().size(), QSize(316, 239));
    EXPECT_EQ(help->Label1->text(), "Fenti példa:" + QString(64, ' ') +
                                        "Napi dátum automatikus beállítása a pénzügyi nyilvántartó modulhoz.");
    EXPECT_EQ(help->Visszabtn->text(), "&Vissza");
    EXPECT_EQ(help->helpbtn->text(), "INI &help");
    // A second click reuses the help window that is already open.
    w.Command1->click();
    EXPECT_EQ(w.helpForm, help);

    // Both the help window's button and readbtn open ini.hlp from cwd as a local file URL.
    help->helpbtn->click();
    w.readbtn->click();
    const QUrl helpFile = QUrl::fromLocalFile(QString::fromStdString(dir.file("cwd/ini.hlp")));
    EXPECT_EQ(catcher.urls, (QList<QUrl>{helpFile, helpFile}));
}

TEST_F(PelkoTest, ExampleWindowIsFilledInAsTheHelpShowsIt)
{
    // The example window is built directly with empty arguments, not through Start.
    CfgIniChange example({}, {}, {});
    example.FillInExample();
    EXPECT_TRUE(example.confoption[1]->isChecked());
    EXPECT_FALSE(example.createchk->isChecked());
    EXPECT_EQ(example.path->text(), "/tzx");
    EXPECT_EQ(example.filecombo->currentText(), "penzugy.ini");
    EXPECT_EQ(example.section->currentText(), "PARAMETEREK");
    EXPECT_EQ(example.keyname->currentText(), "RENDSZERDATUM");
    EXPECT_EQ(example.value->text(), "1");
}

TEST_F(PelkoTest, ExplorerOpensTheDatabaseAndTheProgramFolder)
{
    UrlCatcher catcher;
    CfgIniChange& w = Start();
    // With no trazo.ini beside the program, the database folder is DB/ under prog. Command2 opens
    // that folder and Command3 opens prog itself.
    ASSERT_EQ(TrazoIniModul::DatabaseFolder, dir.file("prog") + "/DB/");
    w.Command2->click();
    w.Command3->click();
    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_EQ(catcher.urls[0].toLocalFile().toStdString(), dir.file("prog") + "/DB/");
    EXPECT_EQ(catcher.urls[1].toLocalFile().toStdString(), dir.file("prog"));
}

TEST_F(PelkoTest, SmallWindowsOpenOverTheMainWindow)
{
    dir.write("tzx/trazo.ini", "[MODULOK]\r\nLM_NAME=lm\r\n");
    Setting("path", dir.file("tzx"));
    CfgIniChange& w = Start();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const QRect screen = w.screen()->availableGeometry();
    const QSize mainSize = w.frameGeometry().size();
    // Off the screen's centre, where each window fits whole over it; then in the corner, where the
    // screen's edge holds them back.
    for (const bool corner : {false, true}) {
        // In the corner round the window's bottom-right frame pixel lands on the screen's last
        // pixel. Otherwise the window is placed 30 pixels right of and 20 below centred.
        w.move(corner ? screen.bottomRight() - QPoint(mainSize.width() - 1, mainSize.height() - 1)
                      : screen.center() - QPoint(mainSize.width() / 2 - 30, mainSize.height() / 2 - 20));
        const QPoint centre = w.frameGeometry().center();
        // The three slots are called directly to open the viewer, the help and the picker.
        w.LoadLabelDblClick();
        w.Command1Click();
        w.dirbtnClick();
        for (QWidget* small : {static_cast<QWidget*>(w.viewer.data()), static_cast<QWidget*>(w.helpForm.data()),
                               static_cast<QWidget*>(w.picker.data())}) {
            ASSERT_TRUE(small);
            const QRect frame = small->frameGeometry();
            EXPECT_TRUE(screen.contains(frame)) << small->metaObject()->className();
            if (!corner) {
                // Away from the corner each small window is centred on the main window, with one
                // pixel allowed for rounding.
                EXPECT_LE((frame.center() - centre).manhattanLength(), 1) << small->metaObject()->className();
            }
            // Each one is closed so the next round opens it again at the new position.
            small->close();
        }
        DeleteClosedWindows();
    }
}

TEST_F(PelkoTest, MessagesAreShownAsPlainText)
{
    const QString text = "<b>még nincs</b> &amp; C:\\a<br>b.ini";
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    const QObject scope;  // a timer that has not run when the box is gone goes with what it fills
    // After 10 ms the open modal box is found, its label's text and format are read, and the box
    // is accepted so ShowMessage can return.
    QTimer::singleShot(10, &scope, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        auto* label = box->findChild<QLabel*>("qt_msgbox_label");
        ASSERT_TRUE(label);
        shown = label->text();
        format = label->textFormat();
        box->accept();
    });
    // A box of its own event loop, whatever an earlier test's exit left behind.
    QTimer::singleShot(0, &scope, [&] {
        // ShowMessage blocks in the box's own loop. Only after the 10 ms timer accepts the box
        // does exit end the outer exec.
        pelko::ShowMessage(nullptr, text);
        QCoreApplication::exit(0);
    });
    QCoreApplication::exec();
    EXPECT_EQ(shown, text);
    // The markup and entity in the text must show literally, not be rendered.
    EXPECT_EQ(format, Qt::PlainText);
}

TEST_F(PelkoTest, AnEmptyPathBoxIsTheRootNotTheCurrentFolder)
{
    // These files in cwd must not be found, since an empty path stands for the root.
    dir.write("cwd/trazo.ini", "[MODULOK]\r\nDBPATH=" + dir.file("db") + "\r\n");
    dir.write("cwd/penzugy.ini", "[PARAMETEREK]\r\nRENDSZERDATUM=1\r\n");
    dir.write("db/form/listform.ini", "[LISTA]\r\n");
    // The test is skipped when the real root holds files that would change the results.
    if (fs::exists("/trazo.ini") || fs::exists("/penzugy.ini"))
        GTEST_SKIP() << "the root folder holds trazo.ini or penzugy.ini";
    EXPECT_EQ(PelkoModul::ResolveIniPath("", "penzugy.ini"), "/penzugy.ini");
    // listform.ini goes to form/ under the root, not to db/form, where cwd's trazo.ini points.
    EXPECT_EQ(PelkoModul::ResolveIniPath("", "listform.ini"), "/form/listform.ini");
    // An empty DBPATH is the root's form folder too.
    dir.write("tzx/trazo.ini", "[MODULOK]\r\nDBPATH=\r\n");
    EXPECT_EQ(PelkoModul::ResolveIniPath(dir.file("tzx"), "devszla.ini"), "/form/devszla.ini");

    // With an empty path stored, nothing loads, and F9 reports the file missing even though cwd
    // holds penzugy.ini.
    Setting("path", "");
    CfgIniChange& w = Start();
    EXPECT_EQ(w.section->count(), 0);
    Choose(w.filecombo, "penzugy.ini");
    EXPECT_EQ(w.section->count(), 0);
    QTest::keyClick(w.filecombo, Qt::Key_F9);
    EXPECT_EQ(messages, QStringList{"még nincs ilyen fájl"});
    EXPECT_FALSE(w.viewer);
}
