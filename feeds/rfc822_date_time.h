#pragma once
// The date of a channel or an item: a point in time as the feed wrote it and a zone label that is
// only carried along (no zone arithmetic anywhere).
#include <string>
#include <string_view>

#include "platform/win/date_time.h"

namespace feeds {

class TRFC822DateTime {
public:
    // The current local time, zone "GMT", not set.
    TRFC822DateTime();

    TDateTime DateTime() const { return dateTime_; }
    // A value other than the stored one is stored and marks the date set.
    void SetDateTime(TDateTime value);
    const std::string& TimeZone() const { return timeZone_; }
    void SetTimeZone(std::string value);
    // Whether the date or zone was ever changed; the writers write only set dates.
    bool IsSet() const { return isSet_; }

    // "Mon, 02 Jan 2006 15:04:05 GMT": English names whatever the locale, the time as stored.
    std::string GetText() const;
    // Sets DateTime from RFC 822 text (the zone is neither applied nor stored); unreadable text gives
    // the zero date, a readable one naming an impossible day or time gives the current time.
    void ParseRFC822(std::string_view text);
    // Sets DateTime from year-month-dayThh:nn:ss; what follows the seconds goes into TimeZone. An
    // impossible date or time (2006-13-01, an empty text) gives the current time.
    void ParseISO8601(std::string_view text);

private:
    TDateTime dateTime_;
    std::string timeZone_;
    bool isSet_ = false;
};

}  // namespace feeds
