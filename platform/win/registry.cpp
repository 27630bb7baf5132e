/*
 * Emulates a per-user registry in which each key is a text file under the settings folder's
 * registry directory. The file's path comes from the key's backslash-separated parts, lower-cased
 * and escaped, and the file holds one "kind:name=data" line per value. Every read loads and parses
 * the whole file again. Every write goes through UpdateKey, which reads, changes and atomically
 * replaces the file while holding FileUpdate's writer lock. A Registry object only remembers the
 * file of its open key, so each call after OpenKey sees the latest file. GetSetting and
 * SaveSetting map the forms runtime's settings onto keys below one fixed path.
 */
#include "platform/win/registry.h"

#include "platform/win/atomic_file.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

namespace win {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kMaxKeyFile = 16u << 20;

// The same key is the same file under every locale.
bool Plain(unsigned char c)
{
    // Only these ASCII bytes stay as they are in a file name; every other byte, including any
    // above 0x7F, is escaped.
    return IsAsciiAlphanumeric(static_cast<char>(c)) || c == '_' || c == '-' || c == ' ' || c == '.';
}

// Names and values go into one line each; key path parts become file names.
std::string Escape(std::string_view text, bool forFileName)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // In a file name only Plain bytes stay. In a line, control bytes, DEL, and the '%', '='
        // and ':' that Parse splits on and decodes are escaped, so "a=b" becomes "a%3Db" and a
        // newline becomes "%0A".
        bool keep = forFileName ? Plain(c) : (c >= 0x20 && c != 0x7f && c != '%' && c != '=' && c != ':');
        if (keep) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    // A part of "." or ".." would name the folder itself or its parent, so its first dot is
    // escaped: ".." becomes "%2E.".
    if (forFileName && (out == "." || out == ".."))
        out = "%2E" + out.substr(1);
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string Unescape(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' that is not followed by two hex digits stays as it is.
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

const char* KindTag(Registry::Kind kind)
{
    switch (kind) {
        case Registry::Kind::Integer:
            return "dword";
        case Registry::Kind::Binary:
            return "binary";
        case Registry::Kind::String:
            return "sz";
    }
    // This is reached only by a value outside the enumeration, which is then written as a string.
    return "sz";
}

std::string ToHex(std::string_view bytes)
{
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
    return out;
}

std::optional<std::string> FromHex(std::string_view text)
{
    // An odd length or a non-hex digit rejects the whole text, and Parse then drops the line.
    if (text.size() % 2)
        return std::nullopt;
    std::string out;
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

// One value per line: "<kind>:<name>=<data>"; damaged lines are skipped.
std::vector<Registry::Value> Parse(const std::string& text)
{
    std::vector<Registry::Value> values;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view line(text.data() + pos, (nl == std::string::npos ? text.size() : nl) - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        size_t colon = line.find(':');
        size_t eq = line.find('=');
        // The first ':' ends the tag and the first '=' after it ends the name; names and string
        // data are written escaped, so neither holds these characters raw.
        if (colon == std::string_view::npos || eq == std::string_view::npos || eq < colon)
            continue;
        std::string_view tag = line.substr(0, colon);
        Registry::Value v;
        v.name = Unescape(line.substr(colon + 1, eq - colon - 1));
        std::string_view data = line.substr(eq + 1);
        if (tag == "dword" || tag == "binary") {
            auto bytes = FromHex(data);
            // A dword line needs exactly 4 bytes, so "dword:Count=01000000" holds 1; lines with
            // unknown tags are skipped as well.
            if (!bytes || (tag == "dword" && bytes->size() != 4))
                continue;
            v.kind = tag == "dword" ? Registry::Kind::Integer : Registry::Kind::Binary;
            v.data = *bytes;
        } else if (tag == "sz") {
            v.kind = Registry::Kind::String;
            v.data = Unescape(data);
        } else {
            continue;
        }
        values.push_back(std::move(v));
    }
    return values;
}

std::string Format(const std::vector<Registry::Value>& values)
{
    std::string out;
    for (const auto& v : values) {
        out += KindTag(v.kind);
        out += ':';
        out += Escape(v.name, false);
        out += '=';
        // Integer and binary data are written as lowercase hex, two digits per byte.
        out += v.kind == Registry::Kind::String ? Escape(v.data, false) : ToHex(v.data);
        out += '\n';
    }
    return out;
}

std::string KeyFile(const std::string& key)
{
    fs::path path = fs::path(UserSettingsFolder()) / "registry";
    std::string part;
    std::vector<std::string> parts;
    // The appended separator flushes the last part, and empty parts from leading, doubled or
    // trailing separators are dropped, so "\Software\Hirvo" gives registry/software/hirvo.reg.
    for (char c : key + "\\") {
        if (c == '\\' || c == '/') {
            if (!part.empty())
                parts.push_back(Escape(AsciiLower(part), true));
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    // A key with no parts, such as "" or "\", has no file, and OpenKey then fails.
    if (parts.empty())
        return {};
    for (size_t i = 0; i + 1 < parts.size(); ++i)
        path /= parts[i];
    path /= parts.back() + ".reg";
    return path.string();
}

std::vector<Registry::Value> Load(const std::string& file)
{
    auto text = ReadRegularFile(file, kMaxKeyFile);
    // When nothing can be read, the key has no values.
    return text ? Parse(*text) : std::vector<Registry::Value>{};
}

// Changes the key's values as a writer sees them, holding the lock that other writers of the key wait
// for, and writes them when change asks for it (returns true). False when the key cannot be rewritten,
// the lock not taken included.
bool UpdateKey(const std::string& file, const std::function<bool(std::vector<Registry::Value>& values)>& change)
{
    return UpdateFile(file, FileUpdate::Links::Follow, FileUpdate::DefaultDeadline(), [&](FileUpdate& update) {
        auto text = update.Read(kMaxKeyFile);
        if (!text)
            return false;
        std::vector<Registry::Value> values = Parse(*text);
        // When change returns false, nothing is written and the update still counts as a success.
        return !change(values) || update.Replace(Format(values));
    });
}

}  // namespace

bool Registry::OpenKey(const std::string& key, bool canCreate)
{
    // The previous key is closed first, whatever happens below.
    CloseKey();
    std::string file = KeyFile(key);
    if (file.empty())
        return false;
    std::error_code ec;
    // An error while checking is taken as a missing file.
    if (!fs::exists(file, ec)) {
        // MakeUserSettingsFolder yields an error code, so a non-zero code fails the open.
        if (!canCreate || MakeUserSettingsFolder())
            return false;
        fs::create_directories(fs::path(file).parent_path(), ec);
        if (ec)
            return false;
        // Another process may have made the key meanwhile: its values stay.
        if (!UpdateKey(file, [](std::vector<Value>& values) { return values.empty(); }))
            return false;
    }
    // The object counts as open only after the file exists or has been made.
    file_ = file;
    return true;
}

void Registry::CloseKey()
{
    file_.clear();
}

void Registry::requireOpen() const
{
    if (file_.empty())
        throw ERegistryException("No registry key is open");
}

std::optional<Registry::Value> Registry::find(const std::string& name) const
{
    requireOpen();
    // The file is read anew on each call, and the first value whose name matches without regard to
    // ASCII case wins.
    for (auto& v : Load(file_))
        if (SameTextAscii(v.name, name))
            return v;
    return std::nullopt;
}

void Registry::store(const std::string& name, Kind kind, std::string data)
{
    requireOpen();
    const bool stored = UpdateKey(file_, [&](std::vector<Value>& values) {
        auto it =
            std::find_if(values.begin(), values.end(), [&](const Value& v) { return SameTextAscii(v.name, name); });
        if (it == values.end())
            values.push_back(Value{name, kind, data});
        else
            *it = Value{it->name, kind, data};
        return true;
    });
    if (!stored)
        throw ERegistryException("Failed to set data for '" + name + "'");
}

bool Registry::ValueExists(const std::string& name) const
{
    return find(name).has_value();
}

int Registry::ReadInteger(const std::string& name) const
{
    auto v = find(name);
    if (!v || v->kind != Kind::Integer || v->data.size() != 4)
        throw ERegistryException("Invalid data type for '" + name + "'");
    std::uint32_t raw = 0;
    // The 4 bytes are little-endian: 01 00 00 00 gives 1, and FF FF FF FF gives -1.
    for (int i = 3; i >= 0; --i)
        raw = (raw << 8) | static_cast<unsigned char>(v->data[i]);
    return static_cast<std::int32_t>(raw);
}

double Registry::ReadFloat(const std::string& name) const
{
    auto v = find(name);
    if (!v || v->kind != Kind::Binary || v->data.size() != sizeof(double))
        throw ERegistryException("Invalid data type for '" + name + "'");
    double value;
    // The 8 bytes are the double in this machine's byte order, as WriteFloat stored them.
    std::memcpy(&value, v->data.data(), sizeof value);
    return value;
}

std::string Registry::ReadString(const std::string& name) const
{
    auto v = find(name);
    // A missing value reads as an empty string; only a value of another kind throws.
    if (!v)
        return {};
    if (v->kind != Kind::String)
        throw ERegistryException("Invalid data type for '" + name + "'");
    return v->data;
}

void Registry::WriteInteger(const std::string& name, int value)
{
    std::uint32_t raw = static_cast<std::uint32_t>(value);
    std::string data(4, '\0');
    for (int i = 0; i < 4; ++i)
        data[i] = static_cast<char>((raw >> (8 * i)) & 0xff);
    store(name, Kind::Integer, data);
}

void Registry::WriteFloat(const std::string& name, double value)
{
    std::string data(sizeof value, '\0');
    std::memcpy(data.data(), &value, sizeof value);
    store(name, Kind::Binary, data);
}

void Registry::WriteString(const std::string& name, const std::string& value)
{
    store(name, Kind::String, value);
}

bool Registry::DeleteValue(const std::string& name)
{
    requireOpen();
    bool found = false;
    const bool written = UpdateKey(file_, [&](std::vector<Value>& values) {
        auto it =
            std::find_if(values.begin(), values.end(), [&](const Value& v) { return SameTextAscii(v.name, name); });
        found = it != values.end();
        if (found)
            values.erase(it);
        // Nothing is rewritten when the name is absent, and the result is then false.
        return found;
    });
    return written && found;
}

namespace {
std::string SettingsKey(const std::string& app, const std::string& section)
{
    // Each application's sections are keys below this one fixed path.
    return "\\Software\\VB and VBA Program Settings\\" + app + "\\" + section;
}
}  // namespace

std::string GetSetting(const std::string& app, const std::string& section, const std::string& key,
                       const std::string& defaultValue)
{
    Registry reg;
    if (!reg.OpenKey(SettingsKey(app, section), false))
        return defaultValue;
    try {
        // A value of another kind gives the default instead of throwing.
        return reg.ValueExists(key) ? reg.ReadString(key) : defaultValue;
    } catch (const ERegistryException&) {
        return defaultValue;
    }
}

void SaveSetting(const std::string& app, const std::string& section, const std::string& key, const std::string& value)
{
    Registry reg;
    if (!reg.OpenKey(SettingsKey(app, section), true))
        throw ERegistryException("Cannot open the settings of " + app);
    reg.WriteString(key, value);
}

}  // namespace win
