#include "platform/win/code_page.h"

#include <gtest/gtest.h>

using namespace win;

TEST(Codepage, RoundTripAndUnmappable)
{
    const std::string text = "Főkönyv ŐőŰűÁáÉéÍíÓóÖöÚúÜü";
    const std::string cp = Utf8ToCp1250(text);
    EXPECT_EQ(cp.substr(0, 7), "F\xF5k\xF6nyv");
    EXPECT_EQ(Cp1250ToUtf8(cp), text);

    EXPECT_EQ(Utf8ToCp1250("a€b"),
              "a\x80"
              "b");                          // the euro sign exists in 1250
    EXPECT_EQ(Utf8ToCp1250("a日b"), "a?b");  // one "?" per character that does not
    EXPECT_EQ(Utf8ToCp1250("a\xFF"
                           "b"),
              "a?b");  // invalid UTF-8
    EXPECT_EQ(Cp1250ToUtf8("a\x98"
                           "b"),
              "a\xEF\xBF\xBD"
              "b");  // undefined in 1250
    EXPECT_EQ(Cp1250ToUtf8(""), "");
}
