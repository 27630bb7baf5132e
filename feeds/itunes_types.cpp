/*
 * Converts iTunes field values between text and the model. Summaries are cut to 4000 characters,
 * counting UTF-8 lead bytes. Keywords are split on single blanks and joined the same way.
 * Durations are read as hour:minute:second with a strict integer reader that throws EConvertError.
 */
#include "feeds/itunes_types.h"

#include <climits>

#include "feeds/news_feed_const.h"
#include "platform/win/date_time.h"

namespace feeds {

namespace {

constexpr std::size_t kSummaryLimit = 4000;

std::string_view TrimControl(std::string_view s)
{
    // Removes every byte up to and including the blank from both ends; bytes of 128 and above
    // count as text.
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32)
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32)
        s.remove_suffix(1);
    return s;
}

int StrToInt(std::string_view s)
{
    std::string_view digits = s;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    auto fail = [&]() -> int { throw EConvertError("'" + std::string(s) + "' is not a valid integer value"); };
    if (digits.empty())
        return fail();
    long long n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return fail();
        n = n * 10 + (c - '0');
        // The check allows INT_MAX + 1 so that "-2147483648" can be read; "2147483648" then fails
        // below.
        if (n > static_cast<long long>(INT_MAX) + 1)
            return fail();
    }
    if (negative)
        n = -n;
    if (n > INT_MAX)
        return fail();
    return static_cast<int>(n);
}

}  // namespace

std::string FirstCharacters(const std::string& text, std::size_t count)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes belong to the character before them.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == count)
                return text.substr(0, i);
            ++chars;
        }
    }
    return text;
}

void SplitKeywords(std::string_view text, TiTunesKeywords& keywords)
{
    std::string_view rest = TrimControl(text);
    if (rest.empty())
        return;
    // Only the blank separates words, so a tab stays inside a keyword and two blanks in a row
    // produce an empty keyword; words are appended to whatever the list already holds.
    for (auto blank = rest.find(' '); blank != std::string_view::npos; blank = rest.find(' ')) {
        keywords.Add().SetValue(std::string(rest.substr(0, blank)));
        rest.remove_prefix(blank + 1);
    }
    keywords.Add().SetValue(std::string(rest));
}

std::string JoinKeywords(const TiTunesKeywords& keywords)
{
    std::string text;
    for (int i = 0; i < keywords.Count(); ++i) {
        if (i > 0)
            text += ' ';
        text += keywords[i].Value();
    }
    return text;
}

std::string JoinItemKeywords(const TiTunesKeywords& keywords)
{
    std::string text;
    for (int i = 0; i < keywords.Count(); ++i) {
        // Every keyword, the first included, gets a blank before it: "a","b" gives " a b", and an
        // empty list gives "".
        text += ' ';
        text += keywords[i].Value();
    }
    return text;
}

std::string TiTunesDuration::Duration() const
{
    // Only the seconds are padded: 1, 5, 7 gives "1:5:07".
    return std::to_string(hour_) + ":" + std::to_string(minute_) + ":" + (second_ < 10 ? "0" : "") +
           std::to_string(second_);
}

void TiTunesDuration::SetDuration(std::string_view text)
{
    auto take = [&text]() {
        const auto colon = text.find(':');
        // Without a colon the part before it is empty, which is no number.
        const std::string_view part = colon == std::string_view::npos ? std::string_view() : text.substr(0, colon);
        text = colon == std::string_view::npos ? text : text.substr(colon + 1);
        return part;
    };
    // Needs all three parts: "5:30" fails on the minute, after hour_ has already been set to 5.
    hour_ = StrToInt(take());
    minute_ = StrToInt(take());
    second_ = StrToInt(text);
}

void TiTunesExtra::SetSummary(std::string value)
{
    // The value is shortened by characters, not bytes, so a multi-byte character is never split.
    summary_ = FirstCharacters(value, kSummaryLimit);
}

std::string TiTunesExtra::ExplicitText() const
{
    return explict_ ? sYes : sNo;
}

}  // namespace feeds
