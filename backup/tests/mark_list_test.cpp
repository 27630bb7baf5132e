// The stored mark lists, read and written without a window.
#include "backup/mark_list.h"

#include <gtest/gtest.h>

TEST(MarkList, ReadAsStored)
{
    struct Case {
        const char* text;
        std::vector<MarkKey> keys;  // from the last entry to the first
    } cases[] = {
        {"", {}},
        {"001:03:002,", {{1, 3, 2}}},                // a trailing comma left by hand
        {"1:3:2", {{1, 3, 2}}},                      // no leading zeros needed
        {"1:3,1:3:2:0,0:0:0", {{0, 0, 0}}},          // two or four parts: skipped
        {"0:0:0 1:3:2", {{1, 3, 2}, {0, 0, 0}}},     // blanks separate too
        {"x:1:2,1::2,1:2:3x,-1:2:3", {{-1, 2, 3}}},  // parts that are not whole numbers
        {"1000:01:001,001:12:001", {{1, 12, 1}, {1000, 1, 1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseMarkList(c.text), c.keys) << c.text;
}

TEST(MarkList, WrittenWithFixedWidthsAndReadBack)
{
    const std::vector<MarkKey> keys = {{0, 0, 0}, {1, 12, 1}, {1000, 1, 999}};
    const std::string text = FormatMarkList(keys);
    EXPECT_EQ(text, "000:00:000,001:12:001,1000:01:999");
    EXPECT_EQ(ParseMarkList(text), std::vector<MarkKey>(keys.rbegin(), keys.rend()));
    EXPECT_EQ(FormatMarkList({}), "");
}
