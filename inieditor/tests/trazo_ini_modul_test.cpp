/*
 * Tests ReadProductIniSettings, which sets the global DatabaseFolder from the DBPATH key in the
 * MODULOK section of trazo.ini in the given folder, and AnsiBufferToString, which keeps only the
 * characters before the first NUL.
 */
#include "inieditor/trazo_ini_modul.h"
#include "platform/win/code_page.h"
#include "platform/win/tests/temp_dir.h"

#include <gtest/gtest.h>

using TrazoIniModul::AnsiBufferToString;
using TrazoIniModul::DatabaseFolder;
using TrazoIniModul::ReadProductIniSettings;

TEST(ReadProductIniSettings, DatabaseFolderFromTheTrazoIniBesideTheProgram)
{
    const std::string longPath = "/" + std::string(299, 'a');
    // The rows show that a drive letter is dropped and backslashes become slashes, names match
    // without case, the file is read as code page 1250, and a slash is appended. longPath is 300
    // characters, so the expected value is its first 254 plus a slash. A missing file, section or
    // key gives DB/ under the folder passed in.
    struct Case {
        const char* name;
        std::string trazoIni;  // UTF-8, stored as code page 1250; empty: no file
        std::string expected;  // "@" stands for the program folder
    } cases[] = {
        {"no file", "", "@/DB/"},
        {"no DBPATH", "[MODULOK]\r\nLM_NAME=x\r\n", "@/DB/"},
        {"no section", "[EGYEB]\r\nDBPATH=/elsewhere\r\n", "@/DB/"},
        {"drive path", "[MODULOK]\r\nDBPATH=E:\\DATA\r\n", "/DATA/"},
        {"names match without case", "[modulok]\r\ndbpath=/data\r\n", "/data/"},
        {"code page 1250", "[MODULOK]\r\nDBPATH=C:\\Adatok\\Pénzügy\r\n", "/Adatok/Pénzügy/"},
        {"cut to 254 characters", "[MODULOK]\r\nDBPATH=" + longPath + "\r\n", longPath.substr(0, 254) + "/"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        if (!c.trazoIni.empty())
            dir.write("trazo.ini", win::Utf8ToCp1250(c.trazoIni));
        ReadProductIniSettings(dir.path());
        std::string expected = c.expected;
        // A leading @ is replaced by the temporary folder, which is passed as the program folder.
        if (expected.front() == '@')
            expected = dir.path() + expected.substr(1);
        EXPECT_EQ(DatabaseFolder, expected) << c.name;
    }
}

TEST(ReadProductIniSettings, AFileThatCannotBeReadGivesTheDefault)
{
    TempDir dir;
    // Reading the first page of the process's memory fails with an I/O error, also for root.
    std::filesystem::create_symlink("/proc/self/mem", dir.file("trazo.ini"));
    ReadProductIniSettings(dir.path());
    // A read error falls back to the same default as a missing file.
    EXPECT_EQ(DatabaseFolder, dir.path() + "/DB/");
}

TEST(AnsiBufferToString, CharactersBeforeTheFirstNul)
{
    // Strings holding NULs use the length-taking constructor, so the characters after the NUL
    // really reach the function.
    EXPECT_EQ(AnsiBufferToString(std::string("abc\0def\0", 8)), "abc");
    EXPECT_EQ(AnsiBufferToString(std::string("\0abc", 4)), "");
    EXPECT_EQ(AnsiBufferToString("abc"), "abc");
    EXPECT_EQ(AnsiBufferToString(""), "");
}
