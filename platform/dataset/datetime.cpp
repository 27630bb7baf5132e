/*
 * Converts between calendar dates or times of day and TDateTime values by counting days with a
 * civil-date algorithm and shifting that count by kEpoch. EncodeDate and EncodeTime check every
 * part and throw EConvertError when one is out of range. DecodeDate and DecodeTime both go through
 * Split, so they round the value to the same millisecond before taking it apart.
 */
#include "platform/dataset/datetime.h"

#include <cmath>

#include "platform/dataset/econverterror.h"

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Counts years from March so that the leap day falls last in the year; January and February
  // belong to the previous year here.
  y -= m <= 2;
  // Floors the division for negative years. This gives 400-year eras of 146097 days, and within
  // each era yoe runs from 0 to 399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Reverses DaysFromCivil: the same March-based eras are turned back into a year, a month from 1 to
// 12 and a day.
void CivilFromDays(long long z, int& year, int& month, int& day) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (month <= 2));
}

// The epoch's day number on DaysFromCivil's scale. Subtracting it makes 1899-12-30 day 0, so
// EncodeDate(1899, 12, 31) returns 1.
const long long kEpoch = DaysFromCivil(1899, 12, 30);

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

const double kMsecsPerDay = 86400000.0;

}  // namespace

TDateTime EncodeDate(int year, int month, int day) {
  // The month is checked before DaysInMonth runs, because its table is indexed by month - 1 and
  // must only see months 1 to 12.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    throw EConvertError("Invalid argument to date encode");
  return static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpoch);
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
      millisecond > 999)
    throw EConvertError("Invalid argument to time encode");
  // Example: 06:00:00.000 is 21600000 ms, a quarter of 86400000, so the result is 0.25.
  return ((hour * 3600.0 + minute * 60.0 + second) * 1000.0 + millisecond) / kMsecsPerDay;
}

namespace {

// Whole days and milliseconds of the day: the value is rounded to the millisecond first, then split
// (the whole part counts days from the epoch, the fraction runs forward from that day's midnight).
void Split(TDateTime value, long long& days, long long& msecs) {
  // Example: -1.25 gives a total of -108000000. Division truncates toward zero, so days is -1.
  // msecs is taken from the magnitude and comes to 21600000, which is 06:00 of the day before the
  // epoch.
  const long long total = std::llround(value * kMsecsPerDay);
  days = total / 86400000;
  msecs = (total < 0 ? -total : total) % 86400000;
}

}  // namespace

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  long long days, msecs;
  Split(value, days, msecs);
  CivilFromDays(days + kEpoch, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond) {
  long long days, msecs;
  Split(value, days, msecs);
  hour = static_cast<int>(msecs / 3600000);
  minute = static_cast<int>(msecs / 60000 % 60);
  second = static_cast<int>(msecs / 1000 % 60);
  millisecond = static_cast<int>(msecs % 1000);
}
