/*
 * Splits the FTP location typed in the settings into host, port and folder. The folder is
 * everything after the first "/". A ":" inside the folder moves that part back onto the host text.
 * The port text is converted by StrToInt, which throws EConvertError when it is not a valid
 * integer.
 */
#include "backup/ftp/ftp_location.h"

#include <cstdint>

#include "platform/win/convert_error.h"

namespace {

// The platform's text-to-integer conversion: leading blanks, an optional sign, decimal digits or a
// hexadecimal number after "$" or "0x"; anything else, or a value outside 32 bits, does not convert.
int StrToInt(const std::string& text)
{
    // The lambda returns int so that each early exit reads as a return, though it always throws.
    auto fail = [&]() -> int { throw EConvertError("'" + text + "' is not a valid integer value"); };
    size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos)
        return fail();
    bool negative = false;
    if (text[i] == '+' || text[i] == '-')
        negative = text[i++] == '-';
    unsigned base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == text.size())
        return fail();
    std::uint64_t value = 0;
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFull : 0x80000000ull;
    for (; i < text.size(); ++i) {
        char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return fail();
        value = value * base + digit;
        // Checking after each digit keeps the value far below 64-bit overflow, since the limit is
        // at most 2^32.
        if (value > limit)
            return fail();
    }
    if (base == 10 && !negative && value == limit)
        return fail();
    // A hexadecimal number fills the 32 bits as they are, so $FFFFFFFF is -1.
    auto bits = static_cast<std::uint32_t>(negative ? 0 - value : value);
    return static_cast<std::int32_t>(bits);
}

}  // namespace

FtpLocation ParseFtpLocation(const std::string& text)
{
    FtpLocation location;
    std::string t = text;
    size_t slash = t.find('/');
    if (slash != std::string::npos) {
        location.folder = t.substr(slash + 1);
        t.erase(slash);
        // For "host/mentes:2121" the folder is first "mentes:2121"; the colon sits at index 6, t
        // becomes "host:2121" and the folder "mentes".
        size_t colon = location.folder.find(':');
        if (colon != std::string::npos) {
            t += location.folder.substr(colon);
            location.folder.erase(colon);
        }
    }
    size_t colon = t.find(':');
    if (colon == std::string::npos) {
        location.host = t;
    } else {
        location.host = t.substr(0, colon);
        // "host:" leaves empty text here, which StrToInt refuses with EConvertError.
        location.port = StrToInt(t.substr(colon + 1));
    }
    return location;
}
