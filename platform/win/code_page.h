#pragma once
// The product's files hold text in Windows code page 1250 (Central European); in memory we keep UTF-8.
#include <string>
#include <string_view>

namespace win {

// Bytes that code page 1250 leaves undefined become U+FFFD.
std::string Cp1250ToUtf8(std::string_view cp1250);

// Characters that code page 1250 cannot hold, and invalid UTF-8, become "?".
std::string Utf8ToCp1250(std::string_view utf8);

}  // namespace win
