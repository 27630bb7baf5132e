/*
 * Tests FormatFloat with grouped and ungrouped formats, and where the thousand separator comes
 * from: the locale, or a value set for the test.
 */
#include "platform/dataset/format_float.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

// Sets the separator for one scope and resets it to the locale's on exit, so it can't leak into
// later tests.
struct SeparatorGuard {
    explicit SeparatorGuard(std::string separator) { SetThousandSeparator(std::move(separator)); }
    ~SeparatorGuard() { SetThousandSeparator(std::nullopt); }
};

}  // namespace

TEST(FormatFloat, RoundsGroupsAndKeepsTheLiteralText)
{
    SeparatorGuard guard(" ");
    struct Case {
        const char* format;
        double value;
        const char* expected;
    } cases[] = {
        {"0, KB", 0, "0 KB"},
        {"0, KB", 999, "999 KB"},
        {"0, KB", 999.5, "1 000 KB"},  // halves round away from zero
        {"0, KB", 1234567, "1 234 567 KB"},
        {"0, MB", 4294967.295, "4 294 967 MB"},
        {"0, MB", -1500.4, "-1 500 MB"},
        {"0, MB", -0.000001, "0 MB"},     // -1 byte in megabytes: no "-0"
        {"0 KB", 1234567, "1234567 KB"},  // no comma, no grouping
        {"000", 7, "007"},
        {"#", 0, ""},
        {"Size: #,##0 bytes", 2.5, "Size: 3 bytes"},
    };
    // Example: 999.5 rounds to 1000 before grouping, which gives "1 000 KB" with the blank
    // separator.
    for (const Case& c : cases)
        EXPECT_EQ(FormatFloat(c.format, c.value), c.expected) << c.format << " " << c.value;
}

TEST(FormatFloat, SeparatorComesFromTheLocaleUnlessSet)
{
    // The "C" locale has none.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(ThousandSeparator(), "");
    EXPECT_EQ(FormatFloat("0, KB", 1234567), "1234567 KB");
    {
        SeparatorGuard guard("\xC2\xA0");  // a no-break space, as Hungarian settings use
        EXPECT_EQ(FormatFloat("0, KB", 1234),
                  "1\xC2\xA0"
                  "234 KB");
    }
    // The guard's end has put the locale's separator back.
    EXPECT_EQ(ThousandSeparator(), "");
}
