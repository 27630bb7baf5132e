/*
 * Converts between calendar dates and times and a TDateTime that counts days from 30 December
 * 1899, with the time of day as the fraction of a day. Encoding checks the fields and places the
 * date through DaysFromCivil against kEpochDays. Decoding rounds to whole milliseconds, splits
 * days from the time of day and maps the days back with CivilFromDays. Now builds the current
 * local time from a per-thread cache of its calendar fields. FormatDateTime writes
 * DecodeDateTime's parts by a pattern of letter runs, with names from EnglishDateNames or the
 * locale.
 */
#include "platform/win/date_time.h"

#include <langinfo.h>

#include <cmath>
#include <cstdint>
#include <ctime>

namespace {

constexpr std::int64_t kMSecsPerDay = 86400000;

// Days from 1 March 0000 based civil calendar (proleptic Gregorian) to 1970-01-01 style counting.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Counts years from March, so January and February belong to the year before and a leap day is
    // the last day of its year; the era division rounds down for negative years, so each era holds
    // whole 400-year cycles of 146097 days.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year: March gives (153*0+2)/5 = 0 and January gives (153*10+2)/5 =
    // 306, so 1 January is day 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe);
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day)
{
    // The inverse of DaysFromCivil: floor division into 400-year eras, then the year within the
    // era, corrected for its leap days.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Adds back the year that DaysFromCivil took from January and February.
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

// Day 0 of every TDateTime; 1 January 1900 is then 2.
const std::int64_t kEpochDays = DaysFromCivil(1899, 12, 30);

}  // namespace

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1 to 12, as it indexes the table; TryEncodeDate checks it before calling.
    // February has 28 days in 1900 and 29 in 2000.
    return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

bool TryEncodeDate(unsigned year, unsigned month, unsigned day, TDateTime& result)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    if (day > static_cast<unsigned>(DaysInMonth(static_cast<int>(year), static_cast<int>(month))))
        return false;
    // A date before 30 December 1899 comes out negative; the value holds whole days only.
    result = static_cast<TDateTime>(DaysFromCivil(year, month, day) - kEpochDays);
    return true;
}

bool TryEncodeTime(unsigned hour, unsigned minute, unsigned second, unsigned msec, TDateTime& result)
{
    if (hour > 23 || minute > 59 || second > 59 || msec > 999)
        return false;
    // A fraction of a day: 12:00:00.000 gives 43200000 / 86400000 = 0.5.
    result = static_cast<TDateTime>(((hour * 60 + minute) * 60 + second) * 1000 + msec) / kMSecsPerDay;
    return true;
}

TDateTime EncodeDate(unsigned year, unsigned month, unsigned day)
{
    TDateTime result;
    if (!TryEncodeDate(year, month, day, result))
        throw EConvertError("Invalid argument to date encode");
    return result;
}

TDateTime EncodeTime(unsigned hour, unsigned minute, unsigned second, unsigned msec)
{
    TDateTime result;
    if (!TryEncodeTime(hour, minute, second, msec, result))
        throw EConvertError("Invalid argument to time encode");
    return result;
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time)
{
    // Before the epoch the time is subtracted, so the fraction still reads as the time of day: day
    // -1 at 06:00 is -1.25.
    return date < 0 ? date - time : date + time;
}

DateParts DecodeDateTime(TDateTime value)
{
    // Round the whole value to milliseconds first, so 23:59:59.9996 becomes the next day.
    const std::int64_t total = std::llround(value * kMSecsPerDay);
    // Division truncates toward zero and the remainder's sign is dropped, matching
    // ComposeDateTime: -1.25 gives day -1 and 21600000 ms, which is 06:00.
    const std::int64_t days = total / kMSecsPerDay;
    std::int64_t ms = total % kMSecsPerDay;
    if (ms < 0)
        ms = -ms;
    DateParts p;
    CivilFromDays(days + kEpochDays, p.year, p.month, p.day);
    p.msec = static_cast<int>(ms % 1000);
    ms /= 1000;
    p.second = static_cast<int>(ms % 60);
    ms /= 60;
    p.minute = static_cast<int>(ms % 60);
    p.hour = static_cast<int>(ms / 60);
    // 30 December 1899 was a Saturday.
    p.dayOfWeek = static_cast<int>(((days % 7) + 7 + 6) % 7);
    return p;
}

TDateTime Now()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Every item of a feed is stamped with the time it was made: the local calendar fields are
    // worked out once per second.
    thread_local time_t cachedSecond = -1;
    thread_local TDateTime cachedDate = 0;
    thread_local std::int64_t cachedMSecs = 0;
    // Each thread keeps its own cache; only a new second runs localtime_r and EncodeDate again,
    // while the milliseconds are added on every call.
    if (ts.tv_sec != cachedSecond) {
        tm local{};
        localtime_r(&ts.tv_sec, &local);
        cachedDate = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        // A leap second reads as the last second of its minute.
        cachedMSecs = ((local.tm_hour * 60 + local.tm_min) * 60 + (local.tm_sec > 59 ? 59 : local.tm_sec)) * 1000;
        cachedSecond = ts.tv_sec;
    }
    const std::int64_t msecs = cachedMSecs + ts.tv_nsec / 1000000;
    return ComposeDateTime(cachedDate, static_cast<TDateTime>(msecs) / kMSecsPerDay);
}

const DateNames& EnglishDateNames()
{
    static const DateNames names{{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
                                 {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}};
    return names;
}

DateNames LocaleDateNames()
{
    // ABDAY_1 is Sunday, so the names line up with DecodeDateTime's dayOfWeek.
    static constexpr nl_item kDays[7] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7};
    static constexpr nl_item kMonths[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                                            ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
    DateNames names;
    for (int i = 0; i < 7; ++i)
        names.shortDays[i] = nl_langinfo(kDays[i]);
    for (int i = 0; i < 12; ++i)
        names.shortMonths[i] = nl_langinfo(kMonths[i]);
    return names;
}

std::string FormatDateTime(std::string_view pattern, TDateTime value, const DateNames& names)
{
    const DateParts p = DecodeDateTime(value);
    auto two = [](std::string& out, int v) {
        out += static_cast<char>('0' + v / 10 % 10);
        out += static_cast<char>('0' + v % 10);
    };
    std::string out;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        // A run of the same letter is one field, and its length picks the form; a run of any other
        // character is copied as it is. "dd.mm.yyyy hh:nn" for 5 March 2024, 09:07 gives
        // "05.03.2024 09:07".
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        switch (c) {
            case 'd':
                // Three or more d's give the short day name, so dddd gives the same as ddd.
                if (run >= 3)
                    out += names.shortDays[p.dayOfWeek];
                else if (run == 2)
                    two(out, p.day);
                else
                    out += std::to_string(p.day);
                break;
            case 'm':
                if (run >= 3)
                    out += names.shortMonths[p.month - 1];
                else if (run == 2)
                    two(out, p.month);
                else
                    out += std::to_string(p.month);
                break;
            case 'y':
                // Fewer than four y's give the last two digits, 2024 as 24; four or more pad a
                // year below 1000 to four digits.
                if (run >= 4) {
                    std::string y = std::to_string(p.year);
                    out.append(y.size() < 4 ? 4 - y.size() : 0, '0');
                    out += y;
                } else {
                    two(out, p.year % 100);
                }
                break;
            case 'h':
                if (run >= 2)
                    two(out, p.hour);
                else
                    out += std::to_string(p.hour);
                break;
            case 'n':
                if (run >= 2)
                    two(out, p.minute);
                else
                    out += std::to_string(p.minute);
                break;
            case 's':
                if (run >= 2)
                    two(out, p.second);
                else
                    out += std::to_string(p.second);
                break;
            default:
                out.append(run, c);
                break;
        }
        i += run;
    }
    return out;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    // The date comes from the rounded value, so a time that rounds up to midnight also moves the
    // returned day forward.
    const DateParts p = DecodeDateTime(value);
    year = p.year;
    month = p.month;
    day = p.day;
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond)
{
    const DateParts p = DecodeDateTime(value);
    hour = p.hour;
    minute = p.minute;
    second = p.second;
    millisecond = p.msec;
}
