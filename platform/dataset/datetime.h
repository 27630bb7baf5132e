#pragma once
// The date-time value of the original platform: days since 30 December 1899 (local time), the fraction
// being the time of day. Before that day the whole part is negative and the fraction still counts forward
// (-1.25 is 29 December 1899, 06:00).

using TDateTime = double;

// Throw EConvertError when the date or time does not exist (years 1 to 9999).
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);

void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond);
