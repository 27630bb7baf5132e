/*
 * Keeps a feed date as a time value plus a zone label. It reads the date from RFC 822 or ISO 8601
 * text and writes it back as RFC 822 text with English names. Both parsers end in SetDateTime, so
 * the date counts as set only when the parsed value differs from the stored one. A failed parse
 * falls back to the current time. ISO parsing stores whatever trails the seconds as the zone,
 * while RFC parsing leaves the zone untouched.
 */
#include "feeds/rfc822_date_time.h"

#include <cstdint>

#include "feeds/internet_date.h"
#include "feeds/news_feed_const.h"

namespace feeds {

namespace {

// A decimal integer, or 0 for anything else; then taken as an unsigned 16-bit value.
unsigned Piece16(std::string_view s)
{
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s.size() > 10)
        return 0;
    std::int64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return 0;
        n = n * 10 + (c - '0');
    }
    if (n > 2147483647)
        return 0;
    if (negative)
        n = -n;
    // Only the low 16 bits are kept, so 70000 becomes 4464 and -1 becomes 65535.
    return static_cast<unsigned>(static_cast<std::uint16_t>(n));
}

// The text before the first separator, removed with the separator; all of it when there is none.
std::string_view TakeUntil(std::string_view& rest, char separator)
{
    const auto at = rest.find(separator);
    std::string_view piece = rest.substr(0, at);
    // With no separator the rest becomes empty, and ParseISO8601 then takes no further pieces.
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
    return piece;
}

}  // namespace

TRFC822DateTime::TRFC822DateTime() : dateTime_(Now()), timeZone_(sDefaultTimeZone) {}

void TRFC822DateTime::SetDateTime(TDateTime value)
{
    if (value != dateTime_) {
        dateTime_ = value;
        isSet_ = true;
    }
}

void TRFC822DateTime::SetTimeZone(std::string value)
{
    if (value != timeZone_) {
        timeZone_ = std::move(value);
        isSet_ = true;
    }
}

std::string TRFC822DateTime::GetText() const
{
    return FormatDateTime(sRFC822DateTimeFormat, dateTime_, EnglishDateNames()) + " " + timeZone_;
}

void TRFC822DateTime::ParseRFC822(std::string_view text)
{
    TDateTime value;
    try {
        value = ReadRFC822Date(text);
    } catch (const EConvertError&) {
        // Only a conversion error is replaced by the current time; any other exception reaches the
        // caller.
        value = Now();
    }
    SetDateTime(value);
}

void TRFC822DateTime::ParseISO8601(std::string_view text)
{
    std::string_view rest = text;
    const std::string_view year = TakeUntil(rest, '-');
    const std::string_view month = rest.empty() ? std::string_view() : TakeUntil(rest, '-');
    const std::string_view day = rest.empty() ? std::string_view() : TakeUntil(rest, 'T');
    // Each piece is taken only while text remains. For "2006-01-02" the hour, minute and second
    // stay empty, and Piece16 turns them into 0.
    const std::string_view hour = rest.empty() ? std::string_view() : TakeUntil(rest, ':');
    const std::string_view minute = rest.empty() ? std::string_view() : TakeUntil(rest, ':');
    std::string_view second;
    if (!rest.empty()) {
        // The seconds are the next two characters, whatever they are. From "05.25Z" it takes "05"
        // and leaves ".25Z" as the zone.
        second = rest.substr(0, 2);
        rest.remove_prefix(second.size());
    }
    // The rest is the zone as written (Z, +01:00, or a fraction with it); stored as it is.
    if (!rest.empty())
        timeZone_ = std::string(rest);

    // The zone went straight into the member, not through SetTimeZone, so only a changed date
    // marks this object set. A day running into a lowercase t, as in "02t15:04:05Z", reads as day
    // 0 and gives the current time.
    TDateTime date, time;
    if (TryEncodeDate(Piece16(year), Piece16(month), Piece16(day), date) &&
        TryEncodeTime(Piece16(hour), Piece16(minute), Piece16(second), 0, time))
        SetDateTime(ComposeDateTime(date, time));
    else
        SetDateTime(Now());
}

}  // namespace feeds
