/*
 * Whole-string forms of the ASCII-only folding in text.h. Each byte goes through the char
 * overload, so any byte outside A-Z and a-z passes unchanged.
 */
#include "platform/win/text.h"

namespace win {

std::string AsciiLower(std::string text)
{
    for (char& c : text)
        c = AsciiLower(c);
    return text;
}

std::string AsciiUpper(std::string text)
{
    for (char& c : text)
        c = AsciiUpper(c);
    return text;
}

bool SameTextAscii(std::string_view a, std::string_view b)
{
    // Folding never changes a byte count, so texts of different lengths can never match.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

bool StartsWithAscii(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}

}  // namespace win
