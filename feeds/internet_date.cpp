/*
 * Turns Internet-style date text into a TDateTime. The text is first cut into at most twelve words
 * at blanks and commas. ReadRFC822Date then works through them in order: an optional day name, a
 * day and month in either order, a year, and an optional time. A text that does not fit this form
 * yields the zero date.
 */
#include "feeds/internet_date.h"

#include "platform/win/text.h"

namespace feeds {

namespace {

bool IsDigits(std::string_view s, std::size_t maxLen)
{
    // At most maxLen digits, so Number never overflows on the lengths used here (2 or 4).
    if (s.empty() || s.size() > maxLen)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

unsigned Number(std::string_view s)
{
    unsigned n = 0;
    for (char c : s)
        n = n * 10 + static_cast<unsigned>(c - '0');
    return n;
}

bool IsLetters(std::string_view s)
{
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    return !s.empty();
}

// The abbreviation or the full English name, without regard to case.
int IndexOfName(std::string_view token, const char* const* names, int count)
{
    // Tokens shorter than three letters never match; "Ju" does not match June.
    if (token.size() < 3 || !IsLetters(token))
        return -1;
    for (int i = 0; i < count; ++i) {
        std::string_view full = names[i];
        // A three-letter token matches the first three letters of a name, and any other length
        // must match the whole name, so "Sept" and "Thurs" match nothing.
        if (token.size() != 3 && token.size() != full.size())
            continue;
        if (win::SameTextAscii(token, full.substr(0, token.size())))
            return i;
    }
    return -1;
}

constexpr const char* kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kDays[7] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

int MonthOf(std::string_view token)
{
    return IndexOfName(token, kMonths, 12);
}

// The first few blank- or comma-separated words; a date needs no more than these.
struct Tokens {
    static constexpr std::size_t kMax = 12;
    std::string_view word[kMax];
    std::size_t count = 0;

    explicit Tokens(std::string_view text)
    {
        std::size_t i = 0;
        auto separator = [](char c) { return c == ' ' || c == ',' || c == '\t' || c == '\r' || c == '\n'; };
        // Words after the twelfth are dropped; the date parts come before them.
        while (i < text.size() && count < kMax) {
            while (i < text.size() && separator(text[i]))
                ++i;
            const std::size_t start = i;
            while (i < text.size() && !separator(text[i]))
                ++i;
            if (i > start)
                word[count++] = text.substr(start, i - start);
        }
    }
    std::size_t size() const { return count; }
    std::string_view operator[](std::size_t k) const { return word[k]; }
    // Replaces word k by three words.
    void Split(std::size_t k, std::string_view a, std::string_view b, std::string_view c)
    {
        // With a full array the last two words are dropped to make room. For example, count 5 and
        // k 1 moves words 2..4 to 4..6, and count becomes 7.
        const std::size_t keep = count + 2 <= kMax ? count : kMax - 2;
        for (std::size_t j = keep; j-- > k + 1;)
            word[j + 2] = word[j];
        word[k] = a;
        word[k + 1] = b;
        word[k + 2] = c;
        count = keep + 2;
    }
};

struct Time {
    unsigned hour = 0, minute = 0, second = 0;
};

// "15:04", "15:04:05", "3:04PM"; an AM or PM may also follow as its own token.
bool ReadTime(std::string_view token, Time& t, std::string_view& meridiem)
{
    meridiem = {};
    // The token needs more than two characters, so a lone "PM" is not stripped here; the caller
    // reads it as a separate word.
    if (token.size() > 2) {
        const std::string_view tail = token.substr(token.size() - 2);
        if ((win::AsciiLower(tail[0]) == 'a' || win::AsciiLower(tail[0]) == 'p') && win::AsciiLower(tail[1]) == 'm') {
            meridiem = tail;
            token.remove_suffix(2);
        }
    }
    std::string_view parts[3];
    std::size_t count = 0, start = 0;
    for (std::size_t i = 0; i <= token.size(); ++i) {
        if (i == token.size() || token[i] == ':') {
            // A fourth part makes the time invalid, as in "1:2:3:4".
            if (count == 3)
                return false;
            parts[count++] = token.substr(start, i - start);
            start = i + 1;
        }
    }
    if (count < 2)
        return false;
    // Every part must be one or two digits, so "1::05" fails on its empty part; the ranges are not
    // checked here.
    for (std::size_t k = 0; k < count; ++k)
        if (!IsDigits(parts[k], 2))
            return false;
    t.hour = Number(parts[0]);
    t.minute = Number(parts[1]);
    t.second = count == 3 ? Number(parts[2]) : 0;
    return true;
}

bool IsMeridiem(std::string_view s)
{
    return s.size() == 2 && (win::AsciiLower(s[0]) == 'a' || win::AsciiLower(s[0]) == 'p') &&
           win::AsciiLower(s[1]) == 'm';
}

}  // namespace

TDateTime ReadRFC822Date(std::string_view text)
{
    Tokens tokens(text);
    std::size_t at = 0;
    // A word that names a month is never skipped as a day name.
    if (at < tokens.size() && MonthOf(tokens[at]) < 0 && IndexOfName(tokens[at], kDays, 7) >= 0)
        ++at;
    // "02-Jan-2006" stands for three tokens.
    if (at < tokens.size()) {
        const std::string_view t = tokens[at];
        const auto a = t.find('-');
        const auto b = a == std::string_view::npos ? a : t.find('-', a + 1);
        // Needs exactly two hyphens, each with text on both sides; "02-Jan" or "02--2006" stay
        // single words and then fail below.
        if (a != std::string_view::npos && b != std::string_view::npos && a > 0 && b > a + 1 && b + 1 < t.size() &&
            t.find('-', b + 1) == std::string_view::npos) {
            tokens.Split(at, t.substr(0, a), t.substr(a + 1, b - a - 1), t.substr(b + 1));
        }
    }
    if (tokens.size() < at + 3)
        return 0;
    unsigned day = 0;
    int month = -1;
    // "02 Jan" and "Jan 02" are both accepted; the day has at most two digits.
    if (IsDigits(tokens[at], 2) && (month = MonthOf(tokens[at + 1])) >= 0) {
        day = Number(tokens[at]);
    } else if ((month = MonthOf(tokens[at])) >= 0 && IsDigits(tokens[at + 1], 2)) {
        day = Number(tokens[at + 1]);
    } else {
        return 0;
    }
    const std::string_view yearText = tokens[at + 2];
    if (!IsDigits(yearText, 4))
        return 0;
    unsigned year = Number(yearText);
    // Only years of one or two digits are moved into a century: "06" gives 2006, "85" gives 1985,
    // while "206" stays year 206.
    if (yearText.size() <= 2)
        year += year < 80 ? 2000 : 1900;
    at += 3;

    Time time;
    // A time is read only from a word containing a colon, so "3 PM" gives midnight and the "PM" is
    // ignored.
    if (at < tokens.size() && tokens[at].find(':') != std::string_view::npos) {
        std::string_view meridiem;
        if (!ReadTime(tokens[at], time, meridiem))
            return 0;
        ++at;
        if (meridiem.empty() && at < tokens.size() && IsMeridiem(tokens[at]))
            meridiem = tokens[at];
        // Hours 1 to 12 are converted: 12 AM gives 0, 12 PM gives 12, 3 PM gives 15; "13:00 PM"
        // stays 13.
        if (!meridiem.empty() && time.hour >= 1 && time.hour <= 12) {
            time.hour %= 12;
            if (win::AsciiLower(meridiem[0]) == 'p')
                time.hour += 12;
        }
    }
    return ComposeDateTime(EncodeDate(year, static_cast<unsigned>(month) + 1, day),
                           EncodeTime(time.hour, time.minute, time.second, 0));
}

}  // namespace feeds
