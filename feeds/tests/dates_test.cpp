/*
 * Tests the date arithmetic that counts days from 30 December 1899 as a floating-point value. The
 * tests cover encoding, decoding and formatting under several locales. They then test
 * TRFC822DateTime: its starting state, when it counts as set, its locale-independent text, and how
 * both of its parsers treat good, partial and impossible input. A result said to be the current
 * time is checked as lying within a minute of Now().
 */
#include <gtest/gtest.h>

#include <cmath>

#include "feeds/rfc822_date_time.h"
#include "feeds/tests/feed_test_util.h"
#include "platform/win/date_time.h"

namespace feeds {
namespace {

using test::At;

bool CloseToNow(TDateTime value)
{
    // One minute as a fraction of a day, 1/1440.
    return std::fabs(value - Now()) < 1.0 / 24 / 60;
}

TEST(DateTime, CountsDaysSince30December1899)
{
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    // 30 and 31 December 1899 come before it, so 1 January 1900 is day 2.
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
    EXPECT_EQ(EncodeDate(2006, 1, 2), 38719);
    EXPECT_EQ(EncodeDate(2000, 2, 29), 36585);
    EXPECT_DOUBLE_EQ(At(2006, 1, 2, 12), 38719.5);
    EXPECT_THROW(EncodeDate(2006, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
}

TEST(DateTime, DecodesBeforeAndAfterTheEpoch)
{
    struct Case {
        TDateTime value;
        int y, mo, d, h, mi, s, dow;
    };
    const Case cases[] = {
        {0, 1899, 12, 30, 0, 0, 0, 6},
        {38719.5, 2006, 1, 2, 12, 0, 0, 1},
        {-1.25, 1899, 12, 29, 6, 0, 0, 5},                       // before the epoch the fraction still counts forward
        {38719.0 + 86399.9996 / 86400, 2006, 1, 3, 0, 0, 0, 2},  // rounds into the next day
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const DateParts p = DecodeDateTime(c.value);
        EXPECT_EQ(p.year, c.y);
        EXPECT_EQ(p.month, c.mo);
        EXPECT_EQ(p.day, c.d);
        EXPECT_EQ(p.hour, c.h);
        EXPECT_EQ(p.minute, c.mi);
        EXPECT_EQ(p.second, c.s);
        // The day of the week counts from Sunday as 0: the epoch is a Saturday (6), and 2 January
        // 2006 is a Monday (1).
        EXPECT_EQ(p.dayOfWeek, c.dow);
    }
    EXPECT_DOUBLE_EQ(ComposeDateTime(EncodeDate(1899, 12, 29), EncodeTime(6, 0, 0, 0)), -1.25);
}

TEST(DateTime, FormatsWithEnglishOrLocaleNames)
{
    EXPECT_EQ(FormatDateTime("ddd, dd mmm yyyy hh:nn:ss", At(2006, 1, 2, 15, 4, 5)), "Mon, 02 Jan 2006 15:04:05");
    // Single letters give numbers without padding, and yy gives the last two digits of the year.
    EXPECT_EQ(FormatDateTime("d.m.yy h:n:s", At(2006, 1, 2, 5, 4, 3)), "2.1.06 5:4:3");
    for (const auto& [locale, names] : test::LocaleNames()) {
        SCOPED_TRACE(locale);
        test::ScopedLocale scope(locale.c_str());
        // 1 January 2006 was a Sunday.
        for (unsigned day = 1; day <= 7; ++day)
            EXPECT_EQ(FormatDateTime("ddd", At(2006, 1, day), LocaleDateNames()), names.shortDays[day - 1]);
        for (unsigned month = 1; month <= 12; ++month)
            EXPECT_EQ(FormatDateTime("mmm", At(2006, month, 1), LocaleDateNames()), names.shortMonths[month - 1]);
        // Without a names argument the formatter uses English names whatever locale is active.
        EXPECT_EQ(FormatDateTime("ddd, dd mmm yyyy", At(2006, 1, 2)), "Mon, 02 Jan 2006");
    }
}

TEST(FeedDate, NewDateIsNowInGMTAndNotSet)
{
    TRFC822DateTime date;
    EXPECT_TRUE(CloseToNow(date.DateTime()));
    EXPECT_EQ(date.TimeZone(), "GMT");
    EXPECT_FALSE(date.IsSet());
    // Setting the value and zone it already holds does not mark the date set; only the change to
    // CET does.
    date.SetDateTime(date.DateTime());
    date.SetTimeZone("GMT");
    EXPECT_FALSE(date.IsSet());
    date.SetTimeZone("CET");
    EXPECT_TRUE(date.IsSet());
}

TEST(FeedDate, GetTextIsEnglishWhateverTheLocale)
{
    TRFC822DateTime date;
    date.SetDateTime(At(2006, 1, 2, 15, 4, 5));
    for (const auto& entry : test::LocaleNames()) {
        SCOPED_TRACE(entry.first);
        test::ScopedLocale scope(entry.first.c_str());
        EXPECT_EQ(date.GetText(), "Mon, 02 Jan 2006 15:04:05 GMT");
    }
    date.SetTimeZone("+0100");
    EXPECT_EQ(date.GetText(), "Mon, 02 Jan 2006 15:04:05 +0100");
}

TEST(FeedDate, ParseISO8601)
{
    struct Case {
        const char* text;
        TDateTime expected;  // 0: the current time
        const char* zone;
    };
    const Case cases[] = {
        {"2006-01-02T15:04:05Z", At(2006, 1, 2, 15, 4, 5), "Z"},
        {"2006-01-02T15:04:05+01:00", At(2006, 1, 2, 15, 4, 5), "+01:00"},
        {"2006-01-02T15:04:05.25Z", At(2006, 1, 2, 15, 4, 5), ".25Z"},
        {"2006-01-02T15:04", At(2006, 1, 2, 15, 4, 0), "GMT"},
        {"2006-01-02", At(2006, 1, 2), "GMT"},
        {"2006-13-01", 0, "GMT"},
        {"", 0, "GMT"},
        {"x-01-02", 0, "GMT"},
        {"2006-01-02t15:04:05Z", 0, "GMT"},  // only a capital T ends the day
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TRFC822DateTime date;
        // Day 1 is far from now, so a parse that left the value untouched would fail the
        // current-time check.
        date.SetDateTime(1);
        date.ParseISO8601(c.text);
        if (c.expected != 0) {
            EXPECT_DOUBLE_EQ(date.DateTime(), c.expected);
        } else {
            EXPECT_TRUE(CloseToNow(date.DateTime()));
        }
        // Cases without zone text keep the starting "GMT", since the zone is written only when
        // text follows the seconds.
        EXPECT_EQ(date.TimeZone(), c.zone);
    }
}

TEST(FeedDate, ParseRFC822)
{
    struct Case {
        const char* text;
        // An expected 0 is checked exactly, as the zero date returned for unreadable text. Only -1
        // stands for the current time, which comes from an impossible but readable date.
        TDateTime expected;  // -1: the current time
    };
    const Case cases[] = {
        {"Mon, 02 Jan 2006 15:04:05 GMT", At(2006, 1, 2, 15, 4, 5)},
        {"Mon, 02 Jan 2006 15:04:05 +0100", At(2006, 1, 2, 15, 4, 5)},  // no zone shift
        {"02 Jan 2006 15:04:05 -0800", At(2006, 1, 2, 15, 4, 5)},
        {"02 Jan 06 15:04", At(2006, 1, 2, 15, 4, 0)},
        {"Jan 02 2006 3:04 PM", At(2006, 1, 2, 15, 4, 0)},
        {"Monday, 2 January 2006 12:30am", At(2006, 1, 2, 0, 30, 0)},
        {"Sunday, 01-Jan-06 08:00:00 GMT", At(2006, 1, 1, 8, 0, 0)},
        {"2 jan 79", At(2079, 1, 2)},
        {"2 Jan 80", At(1980, 1, 2)},
        {"02 Jan 2006", At(2006, 1, 2)},
        {"", 0},
        {"yesterday", 0},
        {"Mon, 02 Jan", 0},
        {"02 Foo 2006 10:00", 0},
        {"02 Jan 2006 10:0x", 0},
        {"02 Jan 2006 later", At(2006, 1, 2)},  // what follows the date and time is the zone: ignored
        {"31 Feb 2006 10:00:00 GMT", -1},
        {"02 Jan 2006 25:00:00 GMT", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TRFC822DateTime date;
        // A zone set beforehand survives every case, because RFC 822 parsing never writes the
        // zone.
        date.SetTimeZone("EST");
        date.ParseRFC822(c.text);
        if (c.expected == -1) {
            EXPECT_TRUE(CloseToNow(date.DateTime()));
        } else {
            EXPECT_DOUBLE_EQ(date.DateTime(), c.expected);
        }
        EXPECT_EQ(date.TimeZone(), "EST");
    }
}

}  // namespace
}  // namespace feeds
