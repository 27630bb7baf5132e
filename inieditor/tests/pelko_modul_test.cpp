#include "pelko_fixture.h"

#include <QLineEdit>

namespace fs = std::filesystem;

TEST(ResolveIniPath, FormFilesLieInTheFormFolderOfDbpath)
{
    TempDir dir;
    const std::string withDb = dir.write("tzx/trazo.ini", "[MODULOK]\r\nDBPATH=" + dir.file("db") + "\r\n");
    dir.write("drive/trazo.ini", "[MODULOK]\r\nDBPATH=E:\\DATA\r\n");
    dir.write("nodb/trazo.ini", "[MODULOK]\r\nLM_NAME=lm\r\n");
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

class IniModelTest : public PelkoTest {
protected:
    CfgIniChange& StartLocal(const std::string& trazoIni)
    {
        WriteCp1250("tzx/trazo.ini", trazoIni);
        Setting("path", dir.file("tzx"));
        return Start();
    }
};

TEST_F(IniModelTest, EntriesOfASection)
{
    CfgIniChange& w = StartLocal("[PARAM]\r\nA=B=C\r\n;megjegyzes\r\nX=1\r\nXYZ\r\nY=2\r\n[MASIK]\r\nQ=9\r\n");
    EXPECT_EQ(Items(w.section), (QStringList{"PARAM", "MASIK"}));

    Choose(w.section, "PARAM");
    EXPECT_EQ(Items(w.keyname), (QStringList{"A", "X", "Y"}));
    Choose(w.keyname, "Y");
    EXPECT_EQ(w.value->text(), "2");
    Choose(w.keyname, "A");
    EXPECT_EQ(w.value->text(), "B=C");

    // The comment takes no slot; the line without "=" takes one and stays empty.
    const auto& entries = w.modul.SectionTable[0].entries;
    EXPECT_EQ(entries[0].key, "A");
    EXPECT_EQ(entries[1].key, "X");
    EXPECT_EQ(entries[2].key, "");
    EXPECT_EQ(entries[3].key, "Y");
    EXPECT_EQ(entries[4].key, "");

    Choose(w.section, "MASIK");
    EXPECT_EQ(Items(w.keyname), (QStringList{"Q"}));
    EXPECT_EQ(w.value->text(), "");
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(IniModelTest, NamesAndValuesAreShownInUtf8)
{
    CfgIniChange& w = StartLocal("[PÉNZÜGY]\r\nDÁTUM=ő érték\r\n");
    Choose(w.section, "PÉNZÜGY");
    Choose(w.keyname, "DÁTUM");
    EXPECT_EQ(w.value->text(), "ő érték");
}

TEST_F(IniModelTest, TwentySectionsAndAHundredEntriesAreListed)
{
    std::string text;
    for (int s = 1; s <= 21; ++s)
        text += "[S" + std::to_string(100 + s) + "]\r\nK=" + std::to_string(s) + "\r\n";
    CfgIniChange& w = StartLocal(text);
    ASSERT_EQ(w.section->count(), 20);
    EXPECT_EQ(w.section->itemText(19), "S120");

    // Exactly twenty: all of them.
    text.clear();
    for (int s = 1; s <= 20; ++s)
        text += "[S" + std::to_string(100 + s) + "]\r\n";
    WriteCp1250("tzx/trazo.ini", text);
    Choose(w.filecombo, "trazo.ini");
    EXPECT_EQ(w.section->count(), 20);

    // A section of 101 entries lists the first hundred and stays usable.
    text = "[NAGY]\r\n";
    for (int k = 1; k <= 101; ++k)
        text += "K" + std::to_string(100 + k) + "=" + std::to_string(k) + "\r\n";
    WriteCp1250("tzx/trazo.ini", text);
    Choose(w.filecombo, "trazo.ini");
    Choose(w.section, "NAGY");
    ASSERT_EQ(w.keyname->count(), 100);
    Choose(w.keyname, "K200");
    EXPECT_EQ(w.value->text(), "100");
    EXPECT_EQ(w.keyname->findText("K201"), -1);
}

TEST_F(IniModelTest, ChoosingAnotherFileEmptiesTheKeysAndTheValue)
{
    CfgIniChange& w = StartLocal("[PARAM]\r\nX=1\r\n");
    WriteCp1250("tzx/anyag.ini", "[ANYAG]\r\nR=2\r\n");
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
    Choose(w.filecombo, "trazo.ini");
    EXPECT_EQ(Items(w.section), (QStringList{"PARAM"}));
}

TEST_F(PelkoTest, ListFileAddsItsIniNamesAtTheFirstActivation)
{
    dir.write("cwd/pelko.txt", "extra.ini\r\n\r\nMASIK.INI\r\nnotes.txt\r\nab\r\nlf.ini\nlast.ini");
    CfgIniChange& w = Start();
    ASSERT_EQ(w.filecombo->count(), 15);
    w.FormActivate();
    EXPECT_EQ(Items(w.filecombo).mid(15), (QStringList{"extra.ini", "MASIK.INI", "lf.ini"}));
    w.FormActivate();
    EXPECT_EQ(w.filecombo->count(), 18);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(PelkoTest, ListFileThatCannotBeReadGivesTheMessage)
{
    fs::create_symlink("/proc/self/mem", dir.file("cwd/pelko.txt"));
    CfgIniChange& w = Start();
    w.FormActivate();
    EXPECT_EQ(messages, QStringList{"Fájl elérési probléma.ACtiveX komponens hiányzik?"});
    EXPECT_EQ(w.filecombo->count(), 15);
}
