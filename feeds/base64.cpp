/*
 * Decodes Base64 text by feeding each character's 6-bit value into a bit buffer and taking out a
 * byte whenever eight bits are ready.
 */
#include "feeds/base64.h"

namespace feeds {

std::string DecodeBase64(std::string_view text)
{
    std::string out;
    out.reserve(text.size() / 4 * 3);
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=')
            break;
        else
            continue;
        // Example: "TQ" gives 19 and then 16, so the buffer holds 1232 in 12 bits, and one byte
        // 1232 >> 4 = 0x4D comes out; the last 4 bits are dropped.
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

}  // namespace feeds
