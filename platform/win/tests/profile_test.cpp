/*
 * Tests the profile functions on files that a TempDir writes. Reads are checked for values, key
 * and section lists, how lists are cut when the buffer is short, line ends, and odd, huge or
 * unreadable files. Writes are checked for creating, replacing, appending and deleting, and for
 * keeping the file's line end, its byte order mark, its links and its mode. ReadValue fills its
 * buffer with 'X' so that stray bytes would show, and ListOf prints a NUL-separated list with '|'.
 * The last test covers IniFile's typed reads and an encoded write.
 */
#include "platform/win/profile.h"
#include "platform/win/ini_file.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>

using namespace win;

namespace {

std::string ReadValue(const std::string& file, const char* section, const char* key, const char* def = "?",
                      DWORD size = 256, DWORD* count = nullptr)
{
    // The call is given only size bytes. If it wrote no terminator, the extra byte and the 'X'
    // filler would show in the returned string.
    std::string buffer(size + 1, 'X');
    DWORD n = GetPrivateProfileString(section, key, def, buffer.data(), size, file);
    if (count)
        *count = n;
    return std::string(buffer.c_str());
}

// A NUL-separated list as "a|b|c", with the buffer's bytes up to the returned count plus two.
std::string ListOf(const std::string& raw, DWORD n)
{
    std::string out;
    // n counts bytes, not entries. A list's closing double NUL shows as "||" only when n reaches
    // past the last name's NUL.
    for (DWORD i = 0; i < n; ++i)
        out.push_back(raw[i] == '\0' ? '|' : raw[i]);
    return out;
}

// Each line feeds one case of WindowsSemantics: sections "Main" and "[ main ]" share a name by
// case, and there are comment, bare and quoted lines and a last line without a line break.
const char* kSample =
    "; leading comment\r\n"
    "orphan=1\r\n"
    "[Main]\r\n"
    "  Name =  Value with blanks  \r\n"
    "quoted=\"  kept  \"\r\n"
    "single='x'\r\n"
    "half=\"open\r\n"
    ";Name=commented\r\n"
    "a=b=c\r\n"
    "bare\r\n"
    "name=second\r\n"
    "empty=\r\n"
    "[ main ]\r\n"
    "Name=from the second section\r\n"
    "only2=yes\r\n"
    "[Other]\r\n"
    "k=v";  // no final line break

}  // namespace

TEST(ProfileRead, WindowsSemantics)
{
    TempDir dir;
    std::string file = dir.write("t.ini", kSample);
    // A nullptr def is read as an empty default, as the last case expects.
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        std::string expected;
    } cases[] = {
        {"Main", "Name", "?", "Value with blanks"},
        {"MAIN", "NAME", "?", "Value with blanks"},  // names without regard to case
        {"main", "name", "?", "Value with blanks"},  // the first key of a name wins
        {"Main", "quoted", "?", "  kept  "},         // matching quotes go, blanks inside stay
        {"Main", "single", "?", "x"},
        {"Main", "half", "?", "\"open"},  // unmatched quote stays
        {"Main", "a", "?", "b=c"},
        {"Main", "empty", "?", ""},
        {"Main", ";Name", "?", "?"},               // comments are no keys
        {"Main", "only2", "?", "?"},               // only the first section of a name counts
        {"Main", "orphan", "?", "?"},              // lines before any section belong to none
        {"Other", "k", "?", "v"},                  // last line without line break
        {"Missing", "k", "default  ", "default"},  // trailing blanks of the default go
        {"Main", "missing", nullptr, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadValue(file, c.section, c.key, c.def), c.expected) << c.section << "/" << c.key;
}

TEST(ProfileRead, ListsAndTheirCutting)
{
    TempDir dir;
    std::string file = dir.write("t.ini", kSample);
    std::string buffer(64, 'X');

    DWORD n = GetPrivateProfileSectionNames(buffer.data(), 64, file);
    // "Main|main|Other||" is 17 bytes, so n is 16. The count takes in each name's NUL but not the
    // list's final one, and both section spellings are listed.
    EXPECT_EQ(ListOf(buffer, n + 1), "Main|main|Other||");

    n = GetPrivateProfileString("main", nullptr, nullptr, buffer.data(), 64, file);
    // The keys come from the first section of that name, spelled as written. The comment ";Name"
    // and the bare line are skipped, and only one NUL ends the shown bytes because n stops before
    // the final one.
    EXPECT_EQ(ListOf(buffer, n), "Name|quoted|single|half|a|name|empty|");  // "bare" holds no "="

    // Too small: the last name is cut, two NULs end it, and size - 2 comes back.
    n = GetPrivateProfileSectionNames(buffer.data(), 8, file);
    EXPECT_EQ(n, 6u);
    // In 8 bytes, "Main" and its NUL take 5, the cut "m" takes the sixth, and the last two hold
    // the NULs.
    EXPECT_EQ(ListOf(buffer, 8), "Main|m||");

    n = GetPrivateProfileSection("Main", buffer.data(), 64, file);
    // The full listing below needs more than 64 bytes, so it is cut the same way and 62 (size - 2)
    // comes back.
    EXPECT_EQ(n, 62u);
    std::string big(1000, 'X');
    n = GetPrivateProfileSection("Main", big.data(), 1000, file);
    // Lines with "=" come back as key=value with the blanks around key and value trimmed and
    // quotes kept. The comment and bare lines appear too. Lines of the second "[ main ]" section
    // do not.
    EXPECT_EQ(ListOf(big, n),
              "Name=Value with blanks|quoted=\"  kept  \"|single='x'|half=\"open|;Name=commented|a=b=c|bare|"
              "name=second|empty=|");

    // A value longer than the buffer arrives cut to size - 1.
    DWORD count = 0;
    EXPECT_EQ(ReadValue(file, "Main", "Name", "", 6, &count), "Value");
    // Six bytes hold "Value" and its NUL, and the count of 5 leaves out the NUL.
    EXPECT_EQ(count, 5u);

    n = GetPrivateProfileString("Missing", nullptr, nullptr, buffer.data(), 64, file);
    EXPECT_EQ(n, 0u);
    // With no section and no keys the buffer still gets its terminator.
    EXPECT_EQ(buffer[0], '\0');
}

TEST(ProfileRead, EveryLineEndEndsALine)
{
    TempDir dir;
    struct {
        const char* name;
        std::string text;
    } files[] = {
        {"crlf", "[modulok]\r\nDBPATH=/data\r\n[other]\r\nx=1\r\n"},
        {"lf", "[modulok]\nDBPATH=/data\n[other]\nx=1\n"},
        {"cr", "[modulok]\rDBPATH=/data\r[other]\rx=1\r"},
        {"mixed", "[modulok]\rDBPATH=/data\n[other]\r\nx=1"},
    };
    // CR LF, LF and CR alone each end a line in any mix, and in "mixed" the last line has no line
    // end at all.
    for (const auto& f : files) {
        std::string file = dir.write(std::string(f.name) + ".ini", f.text);
        EXPECT_EQ(ReadValue(file, "modulok", "DBPATH"), "/data") << f.name;
        EXPECT_EQ(ReadValue(file, "other", "x"), "1") << f.name;
        std::string buffer(64, 'X');
        DWORD n = GetPrivateProfileSectionNames(buffer.data(), 64, file);
        EXPECT_EQ(ListOf(buffer, n), "modulok|other|") << f.name;
    }
}

TEST(ProfileRead, KeyListsHoldOnlyLinesWithEqualsAndAFullBufferIsCut)
{
    TempDir dir;
    std::string file = dir.write("s.ini", "[s]\r\nname1=val1\r\nname2=\r\nname3\r\nname4=val4\r\n[t]\r\n");
    // A list that fills the buffer to its last byte counts as cut. The keys need 19 bytes: in 20
    // the count is 18, in 19 it is 17 (size - 2) with the same bytes, and in 18 "name4" loses its
    // last letter. The section names need 5 bytes and follow the same rule.
    struct {
        const char* section;  // nullptr: the section names
        DWORD size;
        DWORD count;
        std::string bytes;  // the buffer's first bytes, NUL shown as "|"
    } cases[] = {
        {"s", 64, 18, "name1|name2|name4||"},
        {"s", 20, 18, "name1|name2|name4||"},  // one byte to spare
        {"s", 19, 17, "name1|name2|name4||"},  // full to the last byte: cut, the same bytes
        {"s", 18, 16, "name1|name2|name||"},
        {nullptr, 6, 4, "s|t||"},
        {nullptr, 5, 3, "s|t||"},
        {nullptr, 4, 2, "s|||"},
    };
    for (const auto& c : cases) {
        std::string buffer(64, 'X');
        DWORD n = GetPrivateProfileString(c.section, nullptr, nullptr, buffer.data(), c.size, file);
        EXPECT_EQ(n, c.count) << (c.section ? c.section : "names") << " in " << c.size;
        EXPECT_EQ(ListOf(buffer, static_cast<DWORD>(c.bytes.size())), c.bytes)
            << (c.section ? c.section : "names") << " in " << c.size;
    }
    // The section's own listing still shows every line.
    std::string buffer(64, 'X');
    DWORD n = GetPrivateProfileSection("s", buffer.data(), 64, file);
    // The section listing shows "name3" although the key lists above skip it for lacking "=".
    EXPECT_EQ(ListOf(buffer, n), "name1=val1|name2=|name3|name4=val4|");
}

TEST(ProfileRead, OddFilesReadAsWindowsDoesOrEmpty)
{
    TempDir dir;
    // The explicit length of 17 keeps the embedded NUL. The value stops at the NUL, yet the next
    // line is still read.
    std::string withNul = std::string("[S]\nk=ab\0cd\nn=1\n", 17);
    std::string f1 = dir.write("nul.ini", withNul);
    EXPECT_EQ(ReadValue(f1, "S", "k"), "ab");
    EXPECT_EQ(ReadValue(f1, "S", "n"), "1");

    // "[unclosed" still names a section, "[]" names the empty one, and blanks and tabs around
    // headers and keys are trimmed.
    std::string f2 = dir.write("odd.ini", "[unclosed\nk=1\n[]\nx=2\n=novalue\n   \n\t[T]\t\n y = 3 \n");
    EXPECT_EQ(ReadValue(f2, "unclosed", "k"), "1");
    EXPECT_EQ(ReadValue(f2, "", "x"), "2");
    EXPECT_EQ(ReadValue(f2, "T", "y"), "3");

    std::string f3 = dir.write("cr.ini", "[S]\r\nk=1\r\r\n");  // a doubled carriage return
    EXPECT_EQ(ReadValue(f3, "S", "k"), "1");
    // The write must find "k" past the doubled carriage return and replace it, so that the reread
    // gives "2".
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "2", f3));
    EXPECT_EQ(ReadValue(f3, "S", "k"), "2");

    EXPECT_EQ(ReadValue(dir.file("missing.ini"), "S", "k", "def"), "def");
    EXPECT_EQ(ReadValue(dir.path(), "S", "k", "def"), "def");  // a folder is no file

    // A huge file reads as empty rather than into memory whole, and is not rewritten.
    std::string huge = dir.write("huge.ini", "[S]\nk=1\n");
    // At 40 MiB the file reads as if missing, and the write fails rather than replacing it with a
    // file of the one new key.
    std::filesystem::resize_file(huge, 40u << 20);
    EXPECT_EQ(ReadValue(huge, "S", "k", "def"), "def");
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", huge));

    // A file whose reading fails (EIO) reads as empty and refuses writes, without an exception.
    std::string unreadable = dir.file("mem.ini");
    std::filesystem::create_symlink("/proc/self/mem", unreadable);
    EXPECT_EQ(ReadValue(unreadable, "S", "k", "def"), "def");
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", unreadable));
}

TEST(ProfileWrite, CreatesReplacesAndAppends)
{
    TempDir dir;
    std::string file = dir.file("new.ini");
    ASSERT_TRUE(WritePrivateProfileString("MODULOK", "DBPATH", "/data", file));
    ASSERT_TRUE(WritePrivateProfileString("modulok", "LM_NAME", "lm", file));
    ASSERT_TRUE(WritePrivateProfileString("Other", "k", "v", file));
    ASSERT_TRUE(WritePrivateProfileString("MODULOK", "dbpath", "/other", file));  // in place, file's spelling
    // A new file gets CRLF line ends. Each key goes at the end of its section, and sections match
    // without case while keeping the file's spelling.
    EXPECT_EQ(TempDir::read(file), "[MODULOK]\r\nDBPATH=/other\r\nLM_NAME=lm\r\n[Other]\r\nk=v\r\n");

    std::string crlf = dir.write("crlf.ini", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2");
    ASSERT_TRUE(WritePrivateProfileString("A", "z", "3", crlf));
    ASSERT_TRUE(WritePrivateProfileString("B", "w", "4", crlf));
    // A new key goes after the section's last key and before the blank line, and the line without
    // a line end gets one before the append.
    EXPECT_EQ(TempDir::read(crlf), "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\nw=4\r\n");

    ASSERT_TRUE(WritePrivateProfileString("A", "x", nullptr, crlf));
    ASSERT_TRUE(WritePrivateProfileString("B", nullptr, nullptr, crlf));
    // A nullptr value deletes the key. A nullptr key deletes the section with all its lines, while
    // the blank line after [A] stays.
    EXPECT_EQ(TempDir::read(crlf), "[A]\r\nz=3\r\n\r\n");
}

TEST(ProfileWrite, NewLinesTakeTheFilesLineEnd)
{
    // New lines take the file's first line end, and CRLF when the file has none yet.
    struct {
        const char* name;
        std::optional<std::string> before;  // nothing: no file yet
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    } cases[] = {
        {"new file", std::nullopt, "App", "key", "", "[App]\r\nkey=\r\n"},
        {"empty file", "", "App", "key", "v", "[App]\r\nkey=v\r\n"},
        {"no line end yet", "[App]", "App", "key", "v", "[App]\r\nkey=v\r\n"},
        {"LF, new key", "[A]\nx=1\n\n[B]\n", "A", "y", "2", "[A]\nx=1\ny=2\n\n[B]\n"},
        {"LF, new section", "[A]\nx=1", "B", "y", "2", "[A]\nx=1\n[B]\ny=2\n"},
        {"CR, new key", "[A]\rx=1\r[B]\rz=3\r", "A", "y", "2", "[A]\rx=1\ry=2\r[B]\rz=3\r"},
        {"CR, new section", "[A]\rx=1", "B", "y", "2", "[A]\rx=1\r[B]\ry=2\r"},
        {"CR, value replaced", "[A]\rx=1\ry=2\r", "A", "x", "9", "[A]\rx=9\ry=2\r"},
        {"CR, key deleted", "[A]\rx=1\ry=2\r", "A", "x", nullptr, "[A]\ry=2\r"},
        {"CR, section deleted", "[A]\rx=1\r[B]\ry=2\r", "A", nullptr, nullptr, "[B]\ry=2\r"},
        {"the first line end counts", "[A]\r\nx=1\n", "B", "y", "2", "[A]\r\nx=1\n[B]\r\ny=2\r\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::string file = c.before ? dir.write("t.ini", *c.before) : dir.file("t.ini");
        ASSERT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, file)) << c.name;
        EXPECT_EQ(TempDir::read(file), c.after) << c.name;
    }
}

TEST(ProfileWrite, RefusedWritesLeaveTheFileAsItWas)
{
    TempDir dir;
    const std::string original = "[S]\nk=v\n";
    std::string file = dir.write("t.ini", original);
    // Each write holds a CR or LF in its section, key or value, which would add lines to the file,
    // so each is refused.
    const char* injections[][3] = {
        {"S", "k", "v\n[Evil]\nx=1"},
        {"S", "k\r", "v"},
        {"S\nT", "k", "v"},
        {"S", "k", "a\rb"},
    };
    for (auto& w : injections) {
        EXPECT_FALSE(WritePrivateProfileString(w[0], w[1], w[2], file));
        EXPECT_EQ(TempDir::read(file), original);
    }
    ::chmod(file.c_str(), 0444);
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "new", file));
    EXPECT_EQ(TempDir::read(file), original);
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", dir.file("no/such/folder.ini")));
}

TEST(ProfileWrite, AByteOrderMarkIsKeptAndItsFirstSectionFound)
{
    TempDir dir;
    std::string file = dir.write("bom.ini", "\xEF\xBB\xBF[S]\nk=1\n");
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "2", file));
    // The bytes before "[S]" stay, and the section right after them is still found and rewritten.
    EXPECT_EQ(TempDir::read(file), "\xEF\xBB\xBF[S]\nk=2\n");
    EXPECT_EQ(ReadValue(file, "S", "k"), "2");
}

TEST(ProfileWrite, FollowsLinksAndKeepsPermissions)
{
    TempDir dir;
    std::string target = dir.write("real.ini", "[S]\nk=1\n");
    ::chmod(target.c_str(), 0640);
    std::string link = dir.file("link.ini");
    std::filesystem::create_symlink(target, link);
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "2", link));
    // The link stays a link, the target gets the new content, and below its 0640 mode is kept.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(TempDir::read(target), "[S]\nk=2\n");
    struct stat st {};
    ::stat(target.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(IniFileTest, TypedReadsWritesAndEncoding)
{
    TempDir dir;
    std::string file = dir.write("m.ini", "[p]\nn=42\nh=$1F\nbad=12x\nneg=-3\nbig=99999999999\n");
    IniFile ini(file);
    EXPECT_EQ(ini.ReadInteger("p", "n", 0), 42);
    // A leading "$" reads the rest as hexadecimal, so 1F gives 31.
    EXPECT_EQ(ini.ReadInteger("p", "h", 0), 31);
    EXPECT_EQ(ini.ReadInteger("p", "bad", 7), 7);
    EXPECT_EQ(ini.ReadInteger("p", "neg", 0), -3);
    // Trailing characters and values outside the int range both give the default.
    EXPECT_EQ(ini.ReadInteger("p", "big", 5), 5);
    EXPECT_TRUE(ini.SectionExists("P"));
    EXPECT_FALSE(ini.SectionExists("none"));
    EXPECT_TRUE(ini.ValueExists("p", "N"));

    IniFile cp(dir.file("cp.ini"), IniFile::Encoding::Cp1250);
    cp.WriteString("MODULOK", "NEV", "Főkönyv");
    // With Cp1250 each of the two accented letters is one byte in the file, and ReadString turns
    // them back into the same string.
    EXPECT_EQ(TempDir::read(dir.file("cp.ini")), "[MODULOK]\r\nNEV=F\xF5k\xF6nyv\r\n");
    EXPECT_EQ(cp.ReadString("MODULOK", "NEV", ""), "Főkönyv");

    // A value with a line break would add a line, so IniFile throws instead of writing.
    EXPECT_THROW(ini.WriteString("p", "k", "two\nlines"), EIniFileException);
}
