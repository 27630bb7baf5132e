#pragma once
// Base64 decoding (RFC 2045 alphabet) for feed content sent in that form.
#include <string>
#include <string_view>

namespace feeds {

// Characters outside the alphabet (line breaks, blanks) are skipped; decoding ends at the first "=".
// Bits left over at the end that make no whole byte are dropped. The bytes come back as they are.
std::string DecodeBase64(std::string_view text);

}  // namespace feeds
