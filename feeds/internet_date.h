#pragma once
// The Internet (RFC 822) date reader the feed dates rely on.
#include <string_view>

#include "platform/win/date_time.h"

namespace feeds {

// Reads dates such as "Mon, 02 Jan 2006 15:04:05 GMT", "02 Jan 06 15:04" or "Jan 2 2006 3:04 PM":
// an optional day name, the day and the month name in either order ("02-Jan-2006" too), the year
// (two digits: below 80 is 20xx, else 19xx), an optional time h:mm or h:mm:ss with an optional AM or
// PM. The zone and anything after it are ignored: no zone shift is made.
// A text that is not of this form (an empty one included) gives the zero date, 30 December 1899;
// one of this form naming a day or time that does not exist (31 Feb, 25:00) raises EConvertError.
TDateTime ReadRFC822Date(std::string_view text);

}  // namespace feeds
