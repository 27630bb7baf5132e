#include "platform/win/date_time.h"

#include <gtest/gtest.h>

#include "platform/win/convert_error.h"

TEST(DateTime, EncodesKnownDays)
{
    struct Case {
        int y, m, d;
        double expected;
    } cases[] = {{1899, 12, 30, 0},     {1899, 12, 29, -1}, {1900, 1, 1, 2},        {2000, 2, 29, 36585},
                 {2009, 12, 31, 40178}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465}};
    for (const Case& c : cases)
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.expected) << c.y << "-" << c.m << "-" << c.d;
}

TEST(DateTime, RejectsDaysThatDoNotExist)
{
    struct Case {
        int y, m, d;
    } cases[] = {{2009, 13, 1}, {2009, 0, 1},  {2009, 1, 0}, {2009, 2, 29},
                 {1900, 2, 29}, {2009, 4, 31}, {0, 1, 1},    {10000, 1, 1}};
    for (const Case& c : cases)
        EXPECT_THROW(EncodeDate(c.y, c.m, c.d), EConvertError) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
}

TEST(DateTime, DecodeInvertsEncodeOverTheWholeRange)
{
    for (double day = -693593; day <= 2958465; day += 97) {
        int y, m, d;
        DecodeDate(day, y, m, d);
        ASSERT_EQ(EncodeDate(y, m, d), day);
    }
}

TEST(DateTime, TimeOfDayIsTheFraction)
{
    struct Case {
        double value;
        int y, m, d, h, mi, s, ms;
    } cases[] = {
        {EncodeDate(2010, 4, 14) + EncodeTime(13, 45, 30, 250), 2010, 4, 14, 13, 45, 30, 250},
        // Before the epoch the fraction still runs forward from the day's midnight.
        {-1.25, 1899, 12, 29, 6, 0, 0, 0},
        // A time that rounds to a whole day belongs to the next day.
        {EncodeDate(2010, 4, 14) + 0.9999999999, 2010, 4, 15, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int y, m, d, h, mi, s, ms;
        DecodeDate(c.value, y, m, d);
        DecodeTime(c.value, h, mi, s, ms);
        EXPECT_EQ(std::tie(y, m, d, h, mi, s, ms), std::tie(c.y, c.m, c.d, c.h, c.mi, c.s, c.ms)) << c.value;
    }
}
