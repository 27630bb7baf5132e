/*
 * Checks how Pelko finds and reads its INI files. ResolveIniPath turns a folder and a file name
 * into a path, and sends the four form files to the form folder under trazo.ini's DBPATH. The
 * model loads section names and then entries, and gives the window lists of names and values.
 * IniModelTest either loads the model alone with Load or starts the window on tzx/trazo.ini with
 * StartLocal, and both first write that file in code page 1250. Unreadable files are made with a
 * symlink to /proc/self/mem, and pelko.txt in the current folder adds names to the file list.
 */
#include "pelko_fixture.h"

#include <QLineEdit>

namespace fs = std::filesystem;

TEST(ResolveIniPath, FormFilesLieInTheFormFolderOfDbpath)
{
    TempDir dir;
    // The product keeps trazo.ini in code page 1250, the folder's accents too.
    dir.write("tzx/trazo.ini", win::Utf8ToCp1250("[MODULOK]\r\nDBPATH=" + dir.file("db") + "\r\n"));
    // A DBPATH with a drive letter: the expected path drops "E:" and turns the backslashes into
    // slashes, so E:\DATA gives /DATA/form/devszla.ini.
    dir.write("drive/trazo.ini", "[MODULOK]\r\nDBPATH=E:\\DATA\r\n");
    dir.write("nodb/trazo.ini", "[MODULOK]\r\nLM_NAME=lm\r\n");
    // Each case gives a folder, a file name and the path expected. The C:\TZ cases have no
    // trazo.ini: form files fall back to /form, and other files land in /TZ. A trailing slash on
    // the folder adds no second slash.
    struct Case {
        std::string folder, file, expected;
    } cases[] = {
        {dir.file("tzx"), "listform.ini", dir.file("db/form/listform.ini")},
        {dir.file("tzx"), "rendlev.ini", dir.file("db/form/rendlev.ini")},
        {dir.file("drive"), "devszla.ini", "/DATA/form/devszla.ini"},
        // Missing DBPATH or trazo.ini: the default root.
        {dir.file("nodb"), "penzlev.ini", "/form/penzlev.ini"},
        {"C:\\TZ", "devszla.ini", "/form/devszla.ini"},
        // Only the four names in this spelling are form files.
        {dir.file("tzx"), "LISTFORM.INI", dir.file("tzx/LISTFORM.INI")},
        {dir.file("tzx"), "penzugy.ini", dir.file("tzx/penzugy.ini")},
        {"C:\\TZ", "penzugy.ini", "/TZ/penzugy.ini"},
        {dir.file("tzx") + "/", "trazo.ini", dir.file("tzx/trazo.ini")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PelkoModul::ResolveIniPath(c.folder, c.file), c.expected) << c.folder << " " << c.file;
}

// The model alone, as the window uses it: texts in, lists out.
class IniModelTest : public PelkoTest {
protected:
    // Starts the window in local mode on tzx/trazo.ini through the stored path setting, without
    // the write keyword.
    CfgIniChange& StartLocal(const std::string& trazoIni)
    {
        WriteCp1250("tzx/trazo.ini", trazoIni);
        Setting("path", dir.file("tzx"));
        return Start();
    }

    // Fills the shared modul from tzx/trazo.ini, section names first and then entries; each call
    // loads over what the last one left.
    PelkoModul& Load(const std::string& trazoIni)
    {
        WriteCp1250("tzx/trazo.ini", trazoIni);
        modul.LoadSectionNames(dir.file("tzx"), "trazo.ini");
        modul.LoadSectionEntries(dir.file("tzx"), "trazo.ini");
        return modul;
    }

    PelkoModul modul;
};

using Names = std::vector<std::string>;

TEST_F(IniModelTest, EntriesOfASection)
{
    // Sections and keys are counted from 1. FillKeyList(1) takes PARAM and lists A, X, Y, and
    // ShowKeyValue(3) gives Y's value, 2. A value keeps everything after the first "=", so A=B=C
    // shows B=C.
    PelkoModul& m = Load("[PARAM]\r\nA=B=C\r\n;megjegyzes\r\nX=1\r\nXYZ\r\nY=2\r\n[MASIK]\r\nQ=9\r\n");
    EXPECT_EQ(m.FillSectionList(), (Names{"PARAM", "MASIK"}));
    // No section chosen yet: no value to show.
    EXPECT_EQ(m.ShowKeyValue(1), std::nullopt);

    EXPECT_EQ(m.FillKeyList(1), (Names{"A", "X", "Y"}));
    EXPECT_EQ(m.ShowKeyValue(3), "2");
    EXPECT_EQ(m.ShowKeyValue(1), "B=C");
    EXPECT_EQ(m.SelectedSection, 1);
    EXPECT_EQ(m.SelectedKey, 1);

    // The comment takes no slot; the line without "=" takes one and stays empty.
    const auto& entries = m.SectionTable[0].entries;
    EXPECT_EQ(entries[0].key, "A");
    EXPECT_EQ(entries[1].key, "X");
    EXPECT_EQ(entries[2].key, "");
    EXPECT_EQ(entries[3].key, "Y");
    EXPECT_EQ(entries[4].key, "");

    EXPECT_EQ(m.FillKeyList(2), (Names{"Q"}));
    EXPECT_EQ(m.ShowKeyValue(1), "9");
    // MASIK has a single key, so index 2 gives no value.
    EXPECT_EQ(m.ShowKeyValue(2), std::nullopt);

    // Another file loaded: the lists come from it, the choices stay until the user chooses again.
    WriteCp1250("tzx/anyag.ini", "[ANYAG]\r\nR=2\r\n");
    m.LoadSectionNames(dir.file("tzx"), "anyag.ini");
    m.LoadSectionEntries(dir.file("tzx"), "anyag.ini");
    EXPECT_EQ(m.FillSectionList(), (Names{"ANYAG"}));
    EXPECT_EQ(m.SelectedSection, 2);
}

TEST_F(IniModelTest, NamesAndValuesAreInUtf8)
{
    PelkoModul& m = Load("[PÉNZÜGY]\r\nDÁTUM=ő érték\r\n");
    EXPECT_EQ(m.FillSectionList(), (Names{"PÉNZÜGY"}));
    EXPECT_EQ(m.FillKeyList(1), (Names{"DÁTUM"}));
    EXPECT_EQ(m.ShowKeyValue(1), "ő érték");
}

TEST_F(IniModelTest, TwentySectionsAndAHundredEntriesAreListed)
{
    std::string text;
    // 21 sections, S101 to S121: the list stops at twenty, so its last name is S120.
    for (int s = 1; s <= 21; ++s)
        text += "[S" + std::to_string(100 + s) + "]\r\nK=" + std::to_string(s) + "\r\n";
    Names sections = Load(text).FillSectionList();
    ASSERT_EQ(sections.size(), 20u);
    EXPECT_EQ(sections[19], "S120");

    // Exactly twenty: all of them.
    text.clear();
    for (int s = 1; s <= 20; ++s)
        text += "[S" + std::to_string(100 + s) + "]\r\n";
    EXPECT_EQ(Load(text).FillSectionList().size(), 20u);

    // A section of 101 entries lists the first hundred and stays usable.
    text = "[NAGY]\r\n";
    // Keys K101 to K201 with values 1 to 101: the hundredth key listed is K200, and
    // ShowKeyValue(100) reads its value, 100.
    for (int k = 1; k <= 101; ++k)
        text += "K" + std::to_string(100 + k) + "=" + std::to_string(k) + "\r\n";
    Names keys = Load(text).FillKeyList(1);
    ASSERT_EQ(keys.size(), 100u);
    EXPECT_EQ(keys[99], "K200");
    EXPECT_EQ(modul.ShowKeyValue(100), "100");
}

TEST_F(IniModelTest, ChoosingAnotherFileEmptiesTheKeysAndTheValue)
{
    CfgIniChange& w = StartLocal("[PARAM]\r\nX=1\r\n");
    WriteCp1250("tzx/anyag.ini", "[ANYAG]\r\nR=2\r\n");
    // PARAM and X are chosen first, so the emptied key list and value come from the change of
    // file.
    Choose(w.section, "PARAM");
    Choose(w.keyname, "X");
    Choose(w.filecombo, "anyag.ini");
    EXPECT_EQ(Items(w.section), (QStringList{"ANYAG"}));
    EXPECT_EQ(w.keyname->count(), 0);
    EXPECT_EQ(w.value->text(), "");
    // A file that is not there: empty lists, no message.
    Choose(w.filecombo, "szamla.ini");
    EXPECT_EQ(w.section->count(), 0);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(IniModelTest, FormFilesAreLoadedFromTheFormFolderOfDbpath)
{
    CfgIniChange& w = StartLocal("[MODULOK]\r\nDBPATH=" + dir.file("db") + "\r\n");
    WriteCp1250("db/form/listform.ini", "[LISTA]\r\nA=1\r\n");
    // LISTFORM.INI in capitals is no form file, so it is read from tzx. pelko.txt puts it in the
    // file list, which FormActivate reads.
    WriteCp1250("tzx/LISTFORM.INI", "[FELSO]\r\nB=2\r\n");
    dir.write("cwd/pelko.txt", "LISTFORM.INI\r\n");
    w.FormActivate();
    Choose(w.filecombo, "listform.ini");
    EXPECT_EQ(Items(w.section), (QStringList{"LISTA"}));
    Choose(w.filecombo, "LISTFORM.INI");
    EXPECT_EQ(Items(w.section), (QStringList{"FELSO"}));
}

TEST_F(IniModelTest, AFileThatCannotBeReadIsReportedAndTheEditorGoesOn)
{
    CfgIniChange& w = StartLocal("[PARAM]\r\nX=1\r\n");
    // Reading the first page of the process's memory fails with an I/O error, also for root.
    fs::create_symlink("/proc/self/mem", dir.file("tzx/anyag.ini"));
    Choose(w.filecombo, "anyag.ini");
    EXPECT_EQ(messages, QStringList{"Hiba a fájl betöltésekor: anyag.ini"});
    EXPECT_EQ(w.section->count(), 0);
    // Choosing trazo.ini again shows that the failed load left the window usable.
    Choose(w.filecombo, "trazo.ini");
    EXPECT_EQ(Items(w.section), (QStringList{"PARAM"}));
}

TEST_F(PelkoTest, ListFileNamesTheIniFilesOfItsEndedLines)
{
    PelkoModul modul;
    EXPECT_EQ(modul.LoadExtraIniNames(), Names{});
    // Only lines ended by CRLF or LF whose names end in .ini, in either case, count. The blank
    // line, notes.txt, ab and the unended last.ini are dropped.
    dir.write("cwd/pelko.txt", "extra.ini\r\n\r\nMASIK.INI\r\nnotes.txt\r\nab\r\nlf.ini\nlast.ini");
    EXPECT_EQ(modul.LoadExtraIniNames(), (Names{"extra.ini", "MASIK.INI", "lf.ini"}));
    fs::remove(dir.file("cwd/pelko.txt"));
    fs::create_symlink("/proc/self/mem", dir.file("cwd/pelko.txt"));
    // A list file that cannot be read gives nullopt, unlike the empty list of a missing one.
    EXPECT_EQ(modul.LoadExtraIniNames(), std::nullopt);
}

TEST_F(PelkoTest, ListFileThatCannotBeReadGivesTheMessage)
{
    fs::create_symlink("/proc/self/mem", dir.file("cwd/pelko.txt"));
    CfgIniChange& w = Start();
    w.FormActivate();
    EXPECT_EQ(messages, QStringList{"Fájl elérési probléma.ACtiveX komponens hiányzik?"});
    // After the failed read the file list still holds 15 names.
    EXPECT_EQ(w.filecombo->count(), 15);
}
