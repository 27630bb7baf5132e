#pragma once
// The date-time value of the original platform: a double counting days since 30 December 1899 00:00,
// the fraction being the time of day, local time, no zone arithmetic. Before that day the whole part is
// negative and the fraction still counts forward (-1.25 is 29 December 1899, 06:00).
#include "platform/win/convert_error.h"

#include <array>
#include <string>
#include <string_view>

using TDateTime = double;

// The proleptic Gregorian calendar; month 1 to 12.
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

bool TryEncodeDate(unsigned year, unsigned month, unsigned day, TDateTime& result);
bool TryEncodeTime(unsigned hour, unsigned minute, unsigned second, unsigned msec, TDateTime& result);
TDateTime EncodeDate(unsigned year, unsigned month, unsigned day);
TDateTime EncodeTime(unsigned hour, unsigned minute, unsigned second, unsigned msec);
// Date plus time; before the epoch the time counts away from zero, as the fraction always does.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);

struct DateParts {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, msec = 0;
    int dayOfWeek = 0;  // 0 Sunday ... 6 Saturday
};
// Splits a value into its calendar date and time, rounded to the millisecond.
DateParts DecodeDateTime(TDateTime value);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond);

// The current local time.
TDateTime Now();

// Short day (Sunday first) and month names used by FormatDateTime.
struct DateNames {
    std::array<std::string, 7> shortDays;
    std::array<std::string, 12> shortMonths;
};
// The English abbreviations of RFC 822, whatever the locale.
const DateNames& EnglishDateNames();
// The abbreviations of the current C locale (LC_TIME).
DateNames LocaleDateNames();

// Formats with the pattern letters ddd (day name), d/dd (day), mmm (month name), m/mm (month),
// yy/yyyy (year), h/hh (hour), n/nn (minute), s/ss (second); other characters are copied.
std::string FormatDateTime(std::string_view pattern, TDateTime value, const DateNames& names = EnglishDateNames());
