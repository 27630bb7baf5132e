/*
 * Tests of the INI editor's write button, run through the WriteTest fixture built on PelkoTest.
 * Each test writes the settings the window starts with, starts it with the write keyword, fills
 * section, key and value, and presses "Beírás". It then checks the info label, the messages the
 * fixture collects, and the files, read back through the same profile reader in code page 1250.
 * The tests cover cfg mode, which walks every user folder, and local mode, which writes one folder
 * or the form folder under DBPATH. They also cover input checks, rights and links (the root-only
 * cases are skipped otherwise), focus and access keys, and the busy cursor.
 */
#include "lock_holder.h"
#include "pelko_fixture.h"

#include "platform/win/install_settings.h"
#include "platform/win/profile.h"
#include "platform/win/tests/run_as.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>

namespace fs = std::filesystem;

namespace {

const char* const kTrazoIni = "[MODULOK]\r\nDBPATH=x\r\n";

// A value as a reader of the product sees it, in UTF-8.
std::string Read(const std::string& file, const std::string& section, const std::string& key)
{
    char buffer[256];
    // Section and key are converted to code page 1250 because that is how the files hold them; the
    // value found is converted back so tests compare UTF-8 text.
    win::GetPrivateProfileString(win::Utf8ToCp1250(section).c_str(), win::Utf8ToCp1250(key).c_str(), "<none>", buffer,
                                 sizeof buffer, file);
    return win::Cp1250ToUtf8(buffer);
}

}  // namespace

// Uses the dir, Setting, Start, Choose, Snapshot, WriteCp1250 and messages members of PelkoTest;
// one fixture object serves every case of a loop, which is why several tests clear messages per
// case.
class WriteTest : public PelkoTest {
protected:
    // Writes WriteKeyword into prog/Pelko.ini and the path and mode settings before Start, so the
    // window starts with them; starting with the same keyword is what the EXPECT checks by the
    // write button being enabled.
    CfgIniChange& StartWritable(const std::string& folder, bool cfgMode)
    {
        win::InstallSettings(dir.file("prog/Pelko.ini")).SetValue("WriteKeyword", "pelko_iras");
        Setting("path", folder);
        Setting("confoption", cfgMode ? "cfg" : "tzx");
        CfgIniChange& w = Start("pelko_iras");
        EXPECT_TRUE(w.changebtn->isEnabled());
        return w;
    }

    // Three user folders; the third lacks trazo.ini.
    std::string MakeCfgFolder()
    {
        dir.write("cfg/anna/trazo.ini", kTrazoIni);
        dir.write("cfg/bela/trazo.ini", kTrazoIni);
        fs::create_directories(dir.file("cfg/csaba"));
        dir.write("cfg/olvassel.txt", "nem mappa");
        return dir.file("cfg");
    }

    // Only sets the texts; no signal of a finished edit is sent, and nothing is written until a
    // test presses the button.
    static void Fill(CfgIniChange& w, const QString& section, const QString& key, const QString& value)
    {
        w.section->setEditText(section);
        w.keyname->setEditText(key);
        w.value->setText(value);
    }
};

TEST_F(WriteTest, EveryFieldMustBeFilled)
{
    // Each pass empties one field: pass 0 the section, 1 the key, 2 the value, 3 the path. Pass 2,
    // for example, fills "MODULOK", "KULCS", "".
    CfgIniChange& w = StartWritable(MakeCfgFolder(), true);
    const auto before = Snapshot();
    for (int empty = 0; empty < 4; ++empty) {
        Fill(w, empty == 0 ? "" : "MODULOK", empty == 1 ? "" : "KULCS", empty == 2 ? "" : "ertek");
        w.path->setText(empty == 3 ? "" : QString::fromStdString(dir.file("cfg")));
        w.changebtn->click();
    }
    // One empty-field message per pass, four in all, and the Snapshot comparison proves that no
    // pass wrote anything.
    EXPECT_EQ(messages, QStringList(4, "Nem lehet üres mező!"));
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(WriteTest, CfgModeWritesTheFileOfEveryUserFolder)
{
    const std::string cfg = MakeCfgFolder();
    CfgIniChange& w = StartWritable(cfg, true);
    Fill(w, "PARAMETEREK", "RENDSZERDATUM", "1");

    // Only into the folders that already hold the file.
    ASSERT_TRUE(w.createchk->isChecked());
    w.changebtn->click();
    EXPECT_EQ(w.infolabel->text(), "2 kész>");
    EXPECT_EQ(Read(cfg + "/anna/trazo.ini", "PARAMETEREK", "RENDSZERDATUM"), "1");
    EXPECT_EQ(Read(cfg + "/bela/trazo.ini", "PARAMETEREK", "RENDSZERDATUM"), "1");
    EXPECT_FALSE(fs::exists(cfg + "/csaba/trazo.ini"));

    // Into every folder, the file created where it is missing.
    w.createchk->setChecked(false);
    // With createchk unchecked, csaba's file is created, so the count becomes 3; the new value 0
    // shows that all three files were rewritten.
    w.value->setText("0");
    w.changebtn->click();
    EXPECT_EQ(w.infolabel->text(), "3 kész>");
    for (const char* user : {"anna", "bela", "csaba"})
        EXPECT_EQ(Read(cfg + "/" + user + "/trazo.ini", "PARAMETEREK", "RENDSZERDATUM"), "0") << user;
    // A write replaces one entry and keeps the rest of the file.
    EXPECT_EQ(Read(cfg + "/anna/trazo.ini", "MODULOK", "DBPATH"), "x");
    EXPECT_TRUE(messages.isEmpty());
}

// In trazo.ini the RAIMA_FELHASZNALO entry gets each user folder's name instead of the typed
// "gepelt". Folder names that code page 1250 cannot hold are not written; both refusals come in
// one message, joined by "\n", and only the two written folders are counted.
TEST_F(WriteTest, DatabaseUserOfTrazoIniIsTheUserFolderName)
{
    dir.write("cfg/Kovács/trazo.ini", kTrazoIni);
    dir.write("cfg/Kovács/anyag.ini", "");
    dir.write("cfg/NAGY/trazo.ini", kTrazoIni);
    dir.write("cfg/NAGY/anyag.ini", "");
    // Names that code page 1250 cannot hold: not written, reported.
    dir.write("cfg/Иван/trazo.ini", kTrazoIni);
    dir.write("cfg/Иван/anyag.ini", "");
    // A folder name given as raw bytes, built from dir.file so that it stays under the temporary
    // folder.
    dir.write(dir.file("cfg/") + "\xff\xfe/trazo.ini", kTrazoIni);
    CfgIniChange& w = StartWritable(dir.file("cfg"), true);
    Fill(w, "MODULOK", "RAIMA_FELHASZNALO", "gepelt");
    w.changebtn->click();
    EXPECT_EQ(Read(dir.file("cfg/Kovács/trazo.ini"), "MODULOK", "RAIMA_FELHASZNALO"), "Kovács");
    EXPECT_EQ(Read(dir.file("cfg/NAGY/trazo.ini"), "MODULOK", "RAIMA_FELHASZNALO"), "NAGY");
    EXPECT_EQ(TempDir::read(dir.file("cfg/Иван/trazo.ini")), kTrazoIni);
    EXPECT_EQ(TempDir::read(dir.file("cfg/") + "\xff\xfe/trazo.ini"), kTrazoIni);
    EXPECT_EQ(w.infolabel->text(), "2 kész>");
    const QString refused = "A mappa neve nem írható az 1250-es kódlappal: ";
    EXPECT_EQ(messages, QStringList{"A beírás nem sikerült:\n" + refused +
                                    QString::fromStdString(dir.file("cfg/Иван/trazo.ini")) + "\n" + refused +
                                    QString::fromStdString(dir.file("cfg/") + "\xff\xfe/trazo.ini")});
    messages.clear();

    // The folder-name rule holds for trazo.ini only: in anyag.ini every folder, Иван's too, gets
    // the typed value, and nothing is reported.
    Choose(w.filecombo, "anyag.ini");
    w.changebtn->click();
    EXPECT_EQ(Read(dir.file("cfg/Kovács/anyag.ini"), "MODULOK", "RAIMA_FELHASZNALO"), "gepelt");
    EXPECT_EQ(Read(dir.file("cfg/NAGY/anyag.ini"), "MODULOK", "RAIMA_FELHASZNALO"), "gepelt");
    EXPECT_EQ(Read(dir.file("cfg/Иван/anyag.ini"), "MODULOK", "RAIMA_FELHASZNALO"), "gepelt");
    EXPECT_TRUE(messages.isEmpty());
}

// Only a plain file under the cfg folder: no user folder is written, so the count is left out of "
// kész>", and each click appends it again. No file is created at the top even with createchk
// unchecked.
TEST_F(WriteTest, CfgFolderWithoutSubfolders)
{
    dir.write("cfg/csak.txt", "");
    CfgIniChange& w = StartWritable(dir.file("cfg"), true);
    w.createchk->setChecked(false);
    Fill(w, "MODULOK", "LM_NAME", "x");
    w.changebtn->click();
    EXPECT_EQ(w.infolabel->text(), " kész>");
    w.changebtn->click();
    EXPECT_EQ(w.infolabel->text(), " kész> kész>");
    EXPECT_FALSE(fs::exists(dir.file("cfg/trazo.ini")));
}

// A missing cfg folder gives one message and leaves the label as it was, so the label only changes
// on a write that reaches the folders.
TEST_F(WriteTest, MissingCfgFolder)
{
    CfgIniChange& w = StartWritable(dir.file("nincs"), true);
    Fill(w, "MODULOK", "LM_NAME", "x");
    w.infolabel->setText("előző");
    w.changebtn->click();
    EXPECT_EQ(messages, QStringList{"nincs ilyen útvonal. "});
    EXPECT_EQ(w.infolabel->text(), "előző");
}

TEST_F(WriteTest, LocalModeWritesFormFilesUnderDbpath)
{
    // Written in code page 1250 like the product's own file; its DBPATH points to db, and
    // listform.ini must go to db/form rather than to the tzx path folder.
    WriteCp1250("tzx/trazo.ini", "[MODULOK]\r\nDBPATH=" + dir.file("db") + "\r\n");
    fs::create_directories(dir.file("db/form"));
    CfgIniChange& w = StartWritable(dir.file("tzx"), false);
    Choose(w.filecombo, "listform.ini");
    Fill(w, "LISTA", "SOR", "42");
    w.changebtn->click();
    // Local mode shows no count, only " kész>".
    EXPECT_EQ(w.infolabel->text(), " kész>");
    EXPECT_EQ(Read(dir.file("db/form/listform.ini"), "LISTA", "SOR"), "42");
    EXPECT_FALSE(fs::exists(dir.file("tzx/listform.ini")));
    EXPECT_TRUE(messages.isEmpty());
}

// A team's database folder is one that others may write: a form folder that another user put there as a
// link, to a folder of root's, is not written through; the database folder owner's own link is.
TEST_F(WriteTest, LocalModeRefusesAFormFolderLinkPlantedInASharedDatabaseFolder)
{
    // Only root can give a link to another user with lchown.
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user needs root";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const char* const kOld = "[LISTA]\r\nSOR=1\r\n";
    // Each case sets the owner and mode of the database folder and says whether the write through
    // nobody's form link is expected.
    const struct {
        const char* name;
        uid_t dbOwner;
        mode_t dbMode;
        bool written;
    } cases[] = {
        {"nobody's link in root's sticky 1777 database folder", 0, 01777, false},
        {"nobody's link in root's 02775 database folder", 0, 02775, false},
        {"the link of the database folder's owner", nobody->pw_uid, 02775, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string db = dir.file("db");
        const std::string form = db + "/form";
        // Each case rebuilds db and private from nothing, so the link and file of the case before
        // cannot carry over.
        fs::remove_all(db);
        fs::remove_all(dir.file("private"));
        const std::string file = dir.write("private/listform.ini", kOld);
        // The target folder and file are root's and closed to others, so nobody could reach the
        // file only through the link.
        fs::permissions(dir.file("private"), fs::perms(0700));
        fs::permissions(file, fs::perms(0600));
        fs::create_directories(db);
        fs::create_symlink(dir.file("private"), form);
        // lchown changes the owner of the link itself, not of the folder it points to.
        ASSERT_EQ(::lchown(form.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        ASSERT_EQ(::chown(db.c_str(), c.dbOwner, nobody->pw_gid), 0);
        // 01777 is sticky and writable by all; 02775 is writable by its group, which here is
        // nobody's group. In the third case nobody owns the folder, and so does the link.
        ASSERT_EQ(::chmod(db.c_str(), c.dbMode), 0);
        WriteCp1250("tzx/trazo.ini", "[MODULOK]\r\nDBPATH=" + db + "\r\n");
        messages.clear();
        CfgIniChange& w = StartWritable(dir.file("tzx"), false);
        Choose(w.filecombo, "listform.ini");
        Fill(w, "LISTA", "SOR", "42");
        w.changebtn->click();
        if (c.written) {
            EXPECT_TRUE(messages.isEmpty());
            EXPECT_EQ(w.infolabel->text(), " kész>");
            EXPECT_EQ(Read(file, "LISTA", "SOR"), "42");
        } else {
            // A refused write names the link's path with the file name, leaves the label empty and
            // the old content in place.
            EXPECT_EQ(messages, QStringList{QString::fromStdString("A beírás nem sikerült:\n" + form +
                                                                   "/listform.ini: link, nem írható")});
            EXPECT_EQ(w.infolabel->text(), "");
            EXPECT_EQ(TempDir::read(file), kOld);
        }
        // In either outcome the private folder must hold listform.ini alone, so a write leaves no
        // temporary or extra file beside it.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.file("private")))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"listform.ini"});
    }
}

// The CFG folder is reached by the same rule: a link on its way that another user planted in a shared
// folder would send the entry into every folder below wherever he points it.
TEST_F(WriteTest, CfgModeRefusesACfgFolderLinkPlantedInASharedFolder)
{
    // Only root can give the link to nobody.
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user needs root";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const struct {
        const char* name;
        uid_t linkOwner;
        bool written;
    } cases[] = {
        {"nobody's link in root's sticky 1777 folder", nobody->pw_uid, false},
        {"root's own link there", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir.file("cfg"));
        fs::remove_all(dir.file("pub"));
        const std::string cfg = MakeCfgFolder();
        // The real cfg folder is root's and closed; it can be reached by other users only through
        // the link in pub.
        fs::permissions(cfg, fs::perms(0700));
        const std::string link = dir.file("pub/cfg");
        fs::create_directories(dir.file("pub"));
        // pub is world-writable and sticky, the kind of shared folder where another user can plant
        // a link.
        fs::permissions(dir.file("pub"), fs::perms(01777));
        fs::create_symlink(cfg, link);
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, nobody->pw_gid), 0);
        messages.clear();
        CfgIniChange& w = StartWritable(link, true);
        Fill(w, "PARAMETEREK", "RENDSZERDATUM", "1");
        w.changebtn->click();
        if (c.written) {
            EXPECT_TRUE(messages.isEmpty());
            EXPECT_EQ(w.infolabel->text(), "2 kész>");
            EXPECT_EQ(Read(cfg + "/anna/trazo.ini", "PARAMETEREK", "RENDSZERDATUM"), "1");
        } else {
            // A refused cfg path gives one general error, and no user file is touched.
            EXPECT_EQ(messages, QStringList{"Hiba a beíráskor."});
            EXPECT_EQ(TempDir::read(cfg + "/anna/trazo.ini"), kTrazoIni);
            EXPECT_EQ(TempDir::read(cfg + "/bela/trazo.ini"), kTrazoIni);
        }
    }
}

TEST_F(WriteTest, LocalModeCreatesAMissingFileInCodePage1250)
{
    // The folder exists, but penzugy.ini does not, so the write must create it.
    fs::create_directories(dir.file("tzx"));
    CfgIniChange& w = StartWritable(dir.file("tzx"), false);
    Choose(w.filecombo, "penzugy.ini");
    Fill(w, "PARAMÉTEREK", "RENDSZERDÁTUM", "Pénzügy ő");
    w.changebtn->click();
    EXPECT_EQ(w.infolabel->text(), " kész>");
    // The expected bytes are the code page 1250 form of the CRLF text, so the accented letters in
    // section, key and value must be stored as 1250 bytes, not UTF-8.
    EXPECT_EQ(TempDir::read(dir.file("tzx/penzugy.ini")),
              win::Utf8ToCp1250("[PARAMÉTEREK]\r\nRENDSZERDÁTUM=Pénzügy ő\r\n"));
}

// A button's access key moves the focus to it before it clicks, as the mouse does: the field left
// turns its text into capitals first, and that is what is written.
TEST_F(WriteTest, AccessKeyLeavesTheFieldBeforeTheWriteAsAClickDoes)
{
    // Alt+B is pressed while the focus is still in keyname; the mouse click is the case to compare
    // it with.
    const struct {
        const char* name;
        std::function<void(CfgIniChange&)> press;
    } cases[] = {
        {"Alt+B", [](CfgIniChange& w) { QTest::keyClick(w.keyname, Qt::Key_B, Qt::AltModifier); }},
        {"a click on Beírás", [](CfgIniChange& w) { QTest::mouseClick(w.changebtn, Qt::LeftButton); }},
    };
    const std::string folder = dir.file("tzx");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty folder, so the file compared below holds only that case's
        // write.
        fs::remove_all(folder);
        fs::create_directories(folder);
        CfgIniChange& w = StartWritable(folder, false);
        w.show();
        // Key presses and focus changes only reach an active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        // The key is left empty here and typed below, so that its text comes from typing, in lower
        // case.
        Fill(w, "MODULOK", "", "v1");
        w.keyname->setFocus();
        QTest::keyClicks(w.keyname, "lowkey");
        ASSERT_EQ(w.keyname->currentText(), "lowkey");
        c.press(w);
        // The written key is LOWKEY: the field was left, and its text turned into capitals, before
        // the write read it.
        EXPECT_EQ(TempDir::read(folder + "/trazo.ini"), "[MODULOK]\r\nLOWKEY=v1\r\n");
        EXPECT_EQ(w.keyname->currentText(), "LOWKEY");
        // Both presses leave the focus on the button.
        EXPECT_TRUE(w.changebtn->hasFocus());
        EXPECT_EQ(w.infolabel->text(), " kész>");
        EXPECT_TRUE(messages.isEmpty());
    }
}

// Started to view only, "Beírás" is disabled: its access key, as one that no control has, is no letter for
// the field that has the focus. It types nothing there, nor chooses another file, and typing goes on.
TEST_F(WriteTest, AccessKeyOfADisabledButtonOrOfNoControlTypesNothing)
{
    // Started without the write keyword, so "Beírás" is disabled.
    Setting("confoption", "cfg");
    CfgIniChange& w = Start();
    ASSERT_FALSE(w.changebtn->isEnabled());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const struct {
        const char* name;
        QWidget* field;
        std::function<QString()> text;
    } fields[] = {
        {"path", w.path, [&] { return w.path->text(); }},
        {"filecombo", w.filecombo, [&] { return w.filecombo->currentText(); }},
        {"section", w.section, [&] { return w.section->currentText(); }},
        {"keyname", w.keyname, [&] { return w.keyname->currentText(); }},
        {"value", w.value, [&] { return w.value->text(); }},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.name);
        f.field->setFocus();
        // Nothing is typed into the file combo; for it, only the check that Alt presses leave its
        // choice unchanged is made.
        const bool typed = f.field != w.filecombo;
        if (typed)
            QTest::keyClicks(f.field, "low");
        const QString before = f.text();
        // B is the access key of the disabled button, Q a key that no control has; neither may
        // change the text or move the focus.
        for (const Qt::Key key : {Qt::Key_B, Qt::Key_Q})
            QTest::keyClick(f.field, key, Qt::AltModifier);
        EXPECT_EQ(f.text(), before);
        EXPECT_TRUE(f.field->hasFocus());
        if (typed) {
            // Typing goes on after the Alt presses: "low" plus "key".
            QTest::keyClicks(f.field, "key");
            EXPECT_EQ(f.text(), before + "key");
        }
    }
    // What AltGr types arrives from some keyboards with Ctrl+Alt: it is typed.
    w.value->setFocus();
    // Ctrl+Alt+'@' must be typed, appending to "lowkey" in value.
    QTest::keyClick(w.value, '@', Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(w.value->text(), "lowkey@");
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(WriteTest, EntryThatWouldBeWrittenDifferentlyIsRefused)
{
    // Three messages of refusal: line breaks, NUL or ']' in a section name; letters outside code
    // page 1250; a key form that the reader would take for something else.
    const QString lineBreak = QStringLiteral(
        "A szekció, a bejegyzés és az érték nem tartalmazhat sortörést és nulla kódú karaktert, a szekció neve "
        "\"]\" jelet sem. Nem történt beírás.");
    const QString codePage = QStringLiteral(
        "A szekció, a bejegyzés és az érték csak az 1250-es kódlap betűit tartalmazhatja. Nem történt beírás.");
    const QString keyForm = QStringLiteral(
        "A bejegyzés neve nem tartalmazhat \"=\" jelet, és nem kezdődhet \";\" vagy \"[\" jellel. Nem történt "
        "beírás.");
    struct Case {
        QString section, key, value, message;
    } cases[] = {
        {"MODULOK\nX", "KULCS", "ertek", lineBreak},
        {"MODULOK", "KULCS\r", "ertek", lineBreak},
        {"MODULOK", "KULCS", "egy\r\n[MASIK]", lineBreak},
        {"MODULOK]X", "KULCS", "ertek", lineBreak},
        {"MODULOK", "KULCS", "ér€k 漢", codePage},
        {"MODULOK", "KUL=CS", "ertek", keyForm},
        {"MODULOK", ";KULCS", "ertek", keyForm},
        {"MODULOK", "[KULCS]", "ertek", keyForm},
        // The reader drops the blanks before a key: it would see a section header or a comment.
        {"MODULOK", " [K]", "ertek", keyForm},
        {"MODULOK", "\t ;K", "ertek", keyForm},
        // A NUL would cut the text short.
        {"MODULOK", "KULCS", QStringLiteral("abc") + QChar(0) + "def", lineBreak},
        {"MODULOK", QStringLiteral("KUL") + QChar(0) + "CS", "ertek", lineBreak},
        // Blanks only are read back as no name at all.
        {"MODULOK", "  ", "ertek", "Nem lehet üres mező!"},
        {" \t", "KULCS", "ertek", "Nem lehet üres mező!"},
    };
    // Both modes run over the same cases: the cfg folder of three users and one trazo.ini in tzx.
    const std::string cfg = MakeCfgFolder();
    dir.write("tzx/trazo.ini", kTrazoIni);
    for (bool cfgMode : {true, false}) {
        CfgIniChange& w = StartWritable(cfgMode ? cfg : dir.file("tzx"), cfgMode);
        w.createchk->setChecked(false);
        // The snapshot is taken per mode, after the window started, and compared after all cases,
        // so no case may change any file.
        const auto before = Snapshot();
        for (const Case& c : cases) {
            messages.clear();
            Fill(w, c.section, c.key, c.value);
            w.changebtn->click();
            EXPECT_EQ(messages, QStringList{c.message}) << c.value.toStdString();
            // A refusal sets no label.
            EXPECT_EQ(w.infolabel->text(), "");
        }
        EXPECT_EQ(Snapshot(), before);
        EXPECT_FALSE(fs::exists(cfg + "/csaba/trazo.ini"));
    }
}

TEST_F(WriteTest, ReadOnlyTargetIsReportedAndNotCounted)
{
    const std::string cfg = MakeCfgFolder();
    // bela's file is made read-only, so its write fails while the others go on.
    fs::permissions(cfg + "/bela/trazo.ini", fs::perms(0444));
    CfgIniChange& w = StartWritable(cfg, true);
    w.createchk->setChecked(false);
    Fill(w, "MODULOK", "LM_NAME", "x");
    w.changebtn->click();
    // anna and csaba are written (createchk unchecked), bela is not counted and is named with its
    // cause instead.
    EXPECT_EQ(w.infolabel->text(), "2 kész>");
    const QStringList refused{
        QString::fromStdString("A beírás nem sikerült:\n" + cfg + "/bela/trazo.ini: nincs írási jog")};
    EXPECT_EQ(messages, refused);
    EXPECT_EQ(TempDir::read(cfg + "/bela/trazo.ini"), kTrazoIni);
    EXPECT_EQ(Read(cfg + "/csaba/trazo.ini", "MODULOK", "LM_NAME"), "x");

    // Local mode: the same file, no " kész>".
    messages.clear();
    w.infolabel->clear();
    w.path->setText(QString::fromStdString(cfg + "/bela"));
    // The second confoption button switches to local mode, with the path set to bela's folder just
    // before.
    w.confoption[1]->click();
    Fill(w, "MODULOK", "LM_NAME", "x");
    w.changebtn->click();
    EXPECT_EQ(messages, refused);
    // The same failure in local mode leaves the label empty.
    EXPECT_EQ(w.infolabel->text(), "");
    EXPECT_EQ(TempDir::read(cfg + "/bela/trazo.ini"), kTrazoIni);
}

// A write that waits for another program shows the hourglass meanwhile, and the failures' message,
// shown after it, names each cause.
TEST_F(WriteTest, WriteShowsTheBusyCursorAndTheCauses)
{
    // anna's file is held by another program, bela's is read-only, and cecil's trazo.ini is a link
    // to a file outside the cfg folder.
    const std::string held = dir.write("cfg/anna/trazo.ini", kTrazoIni);
    const std::string readOnly = dir.write("cfg/bela/trazo.ini", kTrazoIni);
    fs::permissions(readOnly, fs::perms(0444));
    fs::create_directories(dir.file("cfg/cecil"));
    fs::create_symlink(dir.write("outside.ini", kTrazoIni), dir.file("cfg/cecil/trazo.ini"));
    CfgIniChange& w = StartWritable(dir.file("cfg"), true);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    Fill(w, "MODULOK", "LM_NAME", "x");
    std::optional<Qt::CursorShape> cursorDuring;
    // Declared after the variables its lambda fills, so it is destroyed first, and a call still
    // pending goes with it.
    const QObject scope;  // the timer goes with what it fills, should the write end before it ran
    // After 300 ms the write is still waiting for anna's file: the lambda records the override
    // cursor and presses the button again, which must not start a second write.
    QTimer::singleShot(300, &scope, [&] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        cursorDuring = cursor ? cursor->shape() : Qt::ArrowCursor;
        // A press that is no user input (a screen reader's) runs meanwhile, but starts no second write.
        QTest::mouseClick(w.changebtn, Qt::LeftButton);
    });
    bool cursorAtMessage = true;
    // The hook appends the text to messages itself, so the expectations below still see it, and
    // records whether the busy cursor was still set when the message came.
    pelko::SetMessageHook([&](const QString& text) {
        cursorAtMessage = QGuiApplication::overrideCursor() != nullptr;
        messages << text;
    });
    {
        // Another program lets anna's file go after a while: the write waits for it.
        const LockHolder holder({held}, std::chrono::milliseconds(1500));
        QTest::mouseClick(w.changebtn, Qt::LeftButton);
    }
    EXPECT_EQ(cursorDuring, Qt::WaitCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The busy cursor is gone before the message is shown.
    EXPECT_FALSE(cursorAtMessage);
    EXPECT_EQ(Read(held, "MODULOK", "LM_NAME"), "x");
    // Only anna's file is written, once; the read-only file and the link are named in one message,
    // in the order of the walk.
    EXPECT_EQ(w.infolabel->text(), "1 kész>");
    EXPECT_EQ(messages,
              QStringList{QString::fromStdString("A beírás nem sikerült:\n" + readOnly + ": nincs írási jog\n" +
                                                 dir.file("cfg/cecil/trazo.ini") + ": link, nem írható")});
}

// Run by a user that may not enter every user folder: with "existing files only" such a folder cannot
// be told to hold the file, so the walk stops there with an error, keeping what it wrote before. When
// files are created, the folder is only named as not written, with the cause the system gave, and the
// walk goes on.
TEST_F(WriteTest, UserFolderThatCannotBeListedAsAnotherUser)
{
    // Only root can act as nobody and give files to it.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as nobody";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const std::string cfg = dir.file("cfg");
    // Five user folders; anna, bela and dora, with their files, are given to nobody so nobody can
    // write them.
    for (const char* user : {"anna", "bela", "berta", "cecil", "dora"})
        dir.write("cfg/" + std::string(user) + "/trazo.ini", kTrazoIni);
    for (const char* user : {"anna", "bela", "dora"})
        for (const std::string& path : {cfg + "/" + user, cfg + "/" + user + "/trazo.ini"})
            ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    // berta's folder is nobody's, her file root's: it cannot be written, before the walk meets cecil.
    ASSERT_EQ(::chown((cfg + "/berta").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    // cecil's folder is root's and closed, so nobody cannot list it; dir.path() is opened so
    // nobody can reach the cfg folder at all.
    fs::permissions(cfg + "/cecil", fs::perms(0700));
    fs::permissions(dir.path(), fs::perms(0755));
    const struct {
        bool existingOnly;
        const char* messages;
        const char* label;
        bool doraWritten;
    } cases[] = {
        {true, "Hiba a beíráskor.\n--\nA beírás nem sikerült:\n<cfg>/berta/trazo.ini: nincs írási jog", "2", false},
        {false, "A beírás nem sikerült:\n<cfg>/berta/trazo.ini: nincs írási jog\n<cfg>/cecil: <cannot list>", "3 kész>",
         true},
    };
    for (const auto& c : cases) {
        // The three writable files are rewritten for each case, so the writes of the first case do
        // not show in the second.
        for (const char* user : {"anna", "bela", "dora"})
            dir.write("cfg/" + std::string(user) + "/trazo.ini", kTrazoIni);
        CfgIniChange& w = StartWritable(cfg, true);
        w.createchk->setChecked(c.existingOnly);
        Fill(w, "MODULOK", "LM_NAME", "x");
        w.infolabel->setText("előző");
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

        // The press comes in a child that has become nobody; what the window shows comes back through a pipe.
        const std::optional<std::string> report = ReportAs({nobody->pw_uid, nobody->pw_gid, {}}, [&] {
            QTest::mouseClick(w.changebtn, Qt::LeftButton);
            return (w.infolabel->text() + "\n" + messages.join("\n--\n")).toStdString();
        });
        ASSERT_TRUE(report) << c.existingOnly;
        EXPECT_EQ(QString::fromStdString(*report),
                  QString(c.label) + "\n" +
                      QString(c.messages)
                          .replace("<cfg>", QString::fromStdString(cfg))
                          .replace("<cannot list>", QString::fromLocal8Bit(std::strerror(EACCES))));
        EXPECT_EQ(Read(cfg + "/anna/trazo.ini", "MODULOK", "LM_NAME"), "x");
        EXPECT_EQ(Read(cfg + "/bela/trazo.ini", "MODULOK", "LM_NAME"), "x");
        // berta's and cecil's files keep their old content in both cases.
        EXPECT_EQ(TempDir::read(cfg + "/berta/trazo.ini"), kTrazoIni);
        EXPECT_EQ(TempDir::read(cfg + "/cecil/trazo.ini"), kTrazoIni);
        EXPECT_EQ(Read(cfg + "/dora/trazo.ini", "MODULOK", "LM_NAME"), c.doraWritten ? "x" : "<none>");
    }
}
