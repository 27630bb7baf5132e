/*
 * Tests the ASCII-only text rules, ParseInteger, the settings file's integer reading and the
 * calendar helpers. Case folding is checked under a Latin-2 locale built at run time, where
 * std::tolower would fold bytes >= 128, so a pass shows that only ASCII letters fold. The same
 * rule is then checked on settings-file keys.
 */
#include "platform/win/text.h"
#include "platform/win/child_process.h"
#include "platform/win/date_time.h"
#include "platform/win/ini_file.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

using namespace win;

namespace {

// LC_CTYPE switched to a single-byte Latin-2 locale, where std::tolower folds bytes >= 128 ('\xA9'
// Š to '\xB9' š); built with localedef into a folder of its own, and the old locale restored after.
class Latin2Locale {
public:
    // On any failure the constructor returns early with active_ still false, so the test that uses
    // it skips instead of running under the wrong locale.
    Latin2Locale()
    {
        const std::string target = dir_.file("hu_HU.ISO-8859-2");
        // The locale is compiled into the object's own temporary folder, so nothing outside the
        // test is written; a non-zero exit from localedef leaves the object inactive.
        if (win::RunChildProcess("/usr/bin/localedef", {"localedef", "-i", "hu_HU", "-f", "ISO-8859-2", target},
                                 {"PATH=/usr/bin:/bin"})
                .exitCode != 0)
            return;
        // LOCPATH is saved before it is pointed at that folder, so the destructor can put back its
        // old value or its absence.
        if (const char* old = std::getenv("LOCPATH"))
            oldLocPath_ = old;
        ::setenv("LOCPATH", dir_.path().c_str(), 1);
        // A null name only queries the locale; the result is copied into a string because a later
        // setlocale call may overwrite the text it points to.
        oldLocale_ = std::setlocale(LC_CTYPE, nullptr);
        active_ = std::setlocale(LC_CTYPE, "hu_HU.ISO-8859-2") != nullptr;
    }
    ~Latin2Locale()
    {
        std::setlocale(LC_CTYPE, oldLocale_.c_str());
        if (oldLocPath_)
            ::setenv("LOCPATH", oldLocPath_->c_str(), 1);
        else
            ::unsetenv("LOCPATH");
    }
    Latin2Locale(const Latin2Locale&) = delete;
    Latin2Locale& operator=(const Latin2Locale&) = delete;

    bool Active() const { return active_; }

private:
    TempDir dir_;
    // "C" is what the destructor restores when the constructor returned before reading the current
    // locale.
    std::string oldLocale_ = "C";
    std::optional<std::string> oldLocPath_;
    bool active_ = false;
};

}  // namespace

TEST(AsciiCase, OnlyAsciiLettersFoldWhateverTheLocale)
{
    Latin2Locale latin2;
    if (!latin2.Active())
        GTEST_SKIP() << "localedef cannot build a Latin-2 locale here";
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Each pair is checked both ways round. '@' (0x40) and '`' (0x60) differ only by 0x20, the
    // same gap as 'A' and 'a', so folding by that bit alone would wrongly match them.
    const Case cases[] = {
        {"Kulcs", "KULCS", true},        {"kulcs", "kulcsa", false}, {"", "", true},
        {"\xA9", "\xB9", false},          // Latin-2 Š and š
        {"\xC3\xA9", "\xC3\xB9", false},  // UTF-8 é and ù, whose second bytes are Š and š in Latin-2
        {"\xC3\x89", "\xC3\x89", true},  {"[@`{]", "[@`{]", true},   {"@", "`", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameTextAscii(c.a, c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(SameTextAscii(c.b, c.a), c.same) << c.b << " / " << c.a;
    }
    // Only the ASCII letters change; the multi-byte UTF-8 letters and the Latin-2 byte keep their
    // bytes.
    EXPECT_EQ(AsciiLower("ÁRVÍZ Tűrő \xA9"), "ÁrvÍz tűrő \xA9");
    EXPECT_EQ(AsciiUpper("árvíz tűrő \xB9"), "áRVíZ TűRő \xB9");
    EXPECT_TRUE(StartsWithAscii("FILE:///x", "file:"));
    EXPECT_FALSE(StartsWithAscii("fil", "file:"));

    // A key of the settings file matches only the names that differ from it in ASCII case.
    TempDir dir;
    // The key "\xC3\xA9v" is found only by its own bytes. "\xC3\xB9v" does not match it even
    // though, in Latin-2, its second byte is the case partner of the key's.
    IniFile ini(dir.write("k.ini", "[p]\n\xC3\xA9v=1\nName=2\n"));
    EXPECT_TRUE(ini.ValueExists("p", "\xC3\xA9v"));
    EXPECT_FALSE(ini.ValueExists("p", "\xC3\xB9v"));
    EXPECT_TRUE(ini.ValueExists("p", "NAME"));
}

TEST(ParseIntegerTest, SignAndDigitsOnly)
{
    struct Case {
        const char* text;
        std::optional<long long> value;
    };
    // The lowest value parses because the minus is read together with the digits; one past the
    // highest value is out of range. Blanks, a second sign, a base prefix and an exponent all
    // fail.
    const Case cases[] = {
        {"0", 0},
        {"42", 42},
        {"+42", 42},
        {"-42", -42},
        {"007", 7},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"--5", std::nullopt},
        {"+-5", std::nullopt},
        {"-+5", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"5x", std::nullopt},
        {"0x10", std::nullopt},
        {"1e3", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseInteger<long long>(c.text), c.value) << c.text;

    // The bounds of narrower and unsigned types are checked. For an unsigned type, "-0" gives 0,
    // since only a non-zero value after a minus is refused. Base 16 takes either letter case and a
    // sign.
    EXPECT_EQ(ParseInteger<int>("2147483647"), 2147483647);
    EXPECT_EQ(ParseInteger<int>("-2147483648"), INT32_MIN);
    EXPECT_EQ(ParseInteger<int>("2147483648"), std::nullopt);
    EXPECT_EQ(ParseInteger<std::uint64_t>("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(ParseInteger<std::uint64_t>("18446744073709551616"), std::nullopt);
    EXPECT_EQ(ParseInteger<std::uint64_t>("-1"), std::nullopt);
    EXPECT_EQ(ParseInteger<std::uint64_t>("-0"), 0u);
    EXPECT_EQ(ParseInteger<int>("ff", 16), 255);
    EXPECT_EQ(ParseInteger<int>("-FF", 16), -255);
}

TEST(ParseIntegerTest, SettingsFileIntegers)
{
    TempDir dir;
    IniFile ini(dir.write("n.ini",
                          "[p]\n"
                          "dec=+12\nhex=$1f\nhex0x=-0X10\nall=$FFFFFFFF\nover=$100000000\n"
                          "twosigns=--5\nsignhex=$-5\nlow=-2147483648\nhigh=2147483648\n"));
    struct Case {
        const char* key;
        int value;
    };
    // '$' and "0X" mark hex, and a sign may stand before "0X": -0X10 gives -16. $FFFFFFFF wraps to
    // -1 in an int. A value too wide for the type, two signs, or a sign after '$' gives the
    // default 99.
    const Case cases[] = {
        {"dec", 12},      {"hex", 31},     {"hex0x", -16},     {"all", -1},  {"over", 99},
        {"twosigns", 99}, {"signhex", 99}, {"low", INT32_MIN}, {"high", 99},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadInteger("p", c.key, 99), c.value) << c.key;
}

TEST(Calendar, LeapYearsAndMonthLengths)
{
    struct Case {
        int year, month, days;
    };
    // 1900 and 2100 are divisible by 100 but not by 400, so they are not leap years; 2000 is.
    // Years 1 and 4 check the rule at the very start of the count.
    const Case cases[] = {{2023, 2, 28}, {2024, 2, 29}, {1900, 2, 28},  {2000, 2, 29}, {2100, 2, 28},
                          {2024, 1, 31}, {2024, 4, 30}, {2024, 12, 31}, {1, 2, 28},    {4, 2, 29}};
    for (const Case& c : cases) {
        EXPECT_EQ(DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
        // Only February cases check IsLeapYear, where 29 days means a leap year.
        if (c.month == 2) {
            EXPECT_EQ(IsLeapYear(c.year), c.days == 29) << c.year;
        }
    }
}
