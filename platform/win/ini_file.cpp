/*
 * Implements IniFile on the profile functions, naming the file again for every read and write, so
 * nothing of the file is kept between calls. Strings pass through toFile on the way in and
 * fromFile on the way out, so with Cp1250 the caller works in UTF-8 while section, key, value and
 * default reach the file in code page 1250. ReadInteger parses what ReadString returns,
 * ReadSection lists key names, and SectionExists and ValueExists are built on that list. Writes
 * and deletions go through write, which turns a failed profile write into EIniFileException.
 */
#include "platform/win/ini_file.h"

#include "platform/win/code_page.h"
#include "platform/win/profile.h"
#include "platform/win/text.h"

#include <cstdint>
#include <cstring>

namespace win {
namespace {

// The class library's buffer sizes: values up to 2047 characters, lists up to 16 KiB.
constexpr DWORD kValueBuffer = 2048;
constexpr DWORD kListBuffer = 16384;

// The class library's integer syntax: decimal, or hexadecimal after "$" or "0x", whose 32 bits may
// spell a negative number ("$FFFFFFFF" is -1).
bool ReadIntegerText(std::string_view text, int& value)
{
    std::string number;
    // The sign is kept in number and taken off text so that the hex prefix can be checked after
    // it: "-$10" becomes "-10" read in base 16, that is -16.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        number.push_back(text.front());
        text.remove_prefix(1);
    }
    int base = 10;
    if (!text.empty() && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        return false;  // one sign, before the prefix
    number.append(text);
    const std::optional<long long> v = ParseInteger<long long>(number, base);
    // Hexadecimal is allowed up to UINT32_MAX so that "$FFFFFFFF" (4294967295) passes, while
    // decimal stops at INT32_MAX, so "4294967295" fails and ReadInteger returns its default.
    if (!v || *v < INT32_MIN || *v > (base == 16 ? static_cast<long long>(UINT32_MAX) : INT32_MAX))
        return false;
    // Going through uint32_t keeps the low 32 bits and reads them as signed: 4294967295 becomes
    // -1, while -16 stays -16.
    value = static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint32_t>(*v)));
    return true;
}

}  // namespace

IniFile::IniFile(std::string fileName, Encoding encoding) : fileName_(std::move(fileName)), encoding_(encoding) {}

std::string IniFile::toFile(const std::string& text) const
{
    return encoding_ == Encoding::Cp1250 ? Utf8ToCp1250(text) : text;
}

std::string IniFile::fromFile(const std::string& text) const
{
    return encoding_ == Encoding::Cp1250 ? Cp1250ToUtf8(text) : text;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const
{
    std::string buffer(kValueBuffer, '\0');
    std::string s = toFile(section), k = toFile(key), d = toFile(defaultValue);
    DWORD n = GetPrivateProfileString(s.c_str(), k.c_str(), d.c_str(), buffer.data(), kValueBuffer, fileName_);
    // n is the count the profile call copied, without its NUL, so the resize drops the unused
    // zeros; a value longer than 2047 bytes comes back cut to that length.
    buffer.resize(n);
    return fromFile(buffer);
}

int IniFile::ReadInteger(const std::string& section, const std::string& key, int defaultValue) const
{
    std::string text = ReadString(section, key, "");
    int value = 0;
    return ReadIntegerText(text, value) ? value : defaultValue;
}

void IniFile::write(const char* section, const char* key, const char* value)
{
    if (!WritePrivateProfileString(section, key, value, fileName_))
        throw EIniFileException("Unable to write to " + fileName_);
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    std::string s = toFile(section), k = toFile(key), v = toFile(value);
    write(s.c_str(), k.c_str(), v.c_str());
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int value)
{
    WriteString(section, key, std::to_string(value));
}

std::vector<std::string> IniFile::ReadSection(const std::string& section) const
{
    std::string s = toFile(section);
    std::string buffer(kListBuffer, '\0');
    // With a null key and default, the call lists the section's key names, each ending in a NUL
    // and the list closed by an empty one; the loop stops at that empty name or at n.
    DWORD n = GetPrivateProfileString(s.c_str(), nullptr, nullptr, buffer.data(), kListBuffer, fileName_);
    std::vector<std::string> names;
    for (size_t pos = 0; pos < n;) {
        size_t len = std::strlen(buffer.data() + pos);
        if (len == 0)
            break;
        names.push_back(fromFile(buffer.substr(pos, len)));
        pos += len + 1;
    }
    return names;
}

bool IniFile::SectionExists(const std::string& section) const
{
    return !ReadSection(section).empty();
}

bool IniFile::ValueExists(const std::string& section, const std::string& key) const
{
    for (const std::string& name : ReadSection(section)) {
        // Key names compare without regard to ASCII case, as the profile lookup finds keys.
        if (SameTextAscii(name, key))
            return true;
    }
    return false;
}

void IniFile::DeleteKey(const std::string& section, const std::string& key)
{
    std::string s = toFile(section), k = toFile(key);
    // A null value makes the profile write remove the key's line; a missing key or section leaves
    // the file as it is.
    write(s.c_str(), k.c_str(), nullptr);
}

}  // namespace win
