#pragma once
// Text rules shared by every program: case folding of ASCII letters only, and whole-text integers.
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace win {

// Only A-Z and a-z change: bytes >= 128 (UTF-8 or code-page letters) stay as they are, whatever the
// locale, so a name matches the same names on every machine.
constexpr char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char AsciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
// Letters and digits of ASCII only, whatever the locale: under a single-byte locale std::isalnum takes
// bytes >= 128 for letters too.
constexpr bool IsAsciiAlphanumeric(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
std::string AsciiLower(std::string text);
std::string AsciiUpper(std::string text);
bool SameTextAscii(std::string_view a, std::string_view b);
bool StartsWithAscii(std::string_view text, std::string_view prefix);

// The whole text as a T: an optional sign ('+' or '-') and then digits of the base, nothing else (no
// blanks, no base prefix: a caller that allows them strips them first). Nothing when the text is not
// such a number or the number does not fit in T; a minus before an unsigned T's digits fails too.
template <class T>
std::optional<T> ParseInteger(std::string_view text, int base = 10)
{
    static_assert(std::is_integral_v<T>);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars would take a second sign after ours.
    if (text.empty() || text.front() == '-' || text.front() == '+')
        return std::nullopt;
    if constexpr (std::is_signed_v<T>) {
        // Negative digits are read with their minus so that the lowest value of T fits.
        std::string digits;
        if (negative) {
            digits.reserve(text.size() + 1);
            digits.push_back('-');
            digits.append(text);
            text = digits;
        }
        T value{};
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
        if (ec != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        return value;
    } else {
        T value{};
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
        if (ec != std::errc() || end != text.data() + text.size() || (negative && value != 0))
            return std::nullopt;
        return value;
    }
}

}  // namespace win
