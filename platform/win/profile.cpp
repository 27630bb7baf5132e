#include "platform/win/profile.h"

#include "platform/win/atomic_file.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace win {
namespace {

std::string_view Trim(std::string_view s)
{
    const char* blanks = " \t";
    size_t b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos)
        return {};
    size_t e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

struct Line {
    enum Kind { Blank, Section, Comment, Entry };
    Kind kind = Blank;
    std::string_view text;   // trimmed content
    std::string_view name;   // section name or key
    std::string_view value;  // entry value (trimmed, quotes still on)
    bool hasEquals = false;
    size_t begin = 0;  // offset of the line in the file
    size_t end = 0;    // offset just past its line break
};

// CR LF, LF and a lone CR each end a line.
size_t LineBreakLength(std::string_view data, size_t at)
{
    if (at >= data.size())
        return 0;
    return data.compare(at, 2, "\r\n") == 0 ? 2 : 1;
}

std::vector<Line> SplitLines(std::string_view data)
{
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < data.size()) {
        size_t stop = std::min(data.find_first_of("\r\n", pos), data.size());
        Line line;
        line.begin = pos;
        line.end = stop + LineBreakLength(data, stop);
        std::string_view raw = data.substr(pos, stop - pos);
        // A NUL ends the line's text, as it ends a C string.
        raw = raw.substr(0, raw.find('\0'));
        line.text = Trim(raw);
        if (line.text.empty()) {
            line.kind = Line::Blank;
        } else if (line.text.front() == '[') {
            line.kind = Line::Section;
            std::string_view inner = line.text.substr(1);
            line.name = Trim(inner.substr(0, inner.find(']')));
        } else if (line.text.front() == ';') {
            line.kind = Line::Comment;
        } else {
            line.kind = Line::Entry;
            size_t eq = line.text.find('=');
            line.hasEquals = eq != std::string_view::npos;
            line.name = Trim(line.text.substr(0, eq));
            if (line.hasEquals)
                line.value = Trim(line.text.substr(eq + 1));
        }
        lines.push_back(line);
        pos = line.end;
    }
    return lines;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A UTF-8 byte order mark would otherwise hide the first section. True when there was one.
bool StripByteOrderMark(std::string& data)
{
    if (data.compare(0, kByteOrderMark.size(), kByteOrderMark) != 0)
        return false;
    data.erase(0, kByteOrderMark.size());
    return true;
}

// A file that is missing, unreadable or too large reads as empty, as Windows reads a missing one.
std::string ReadWholeFile(const std::string& fileName)
{
    std::string data = ReadRegularFile(fileName, kMaxProfileSize).value_or(std::string());
    StripByteOrderMark(data);
    return data;
}

// The line end that new lines take: the file's first one; CR LF when it has none yet.
std::string LineEndOf(std::string_view data)
{
    size_t at = data.find_first_of("\r\n");
    return at == std::string_view::npos ? "\r\n" : std::string(data.substr(at, LineBreakLength(data, at)));
}

bool EndsWithLineBreak(std::string_view text)
{
    return text.empty() || text.back() == '\n' || text.back() == '\r';
}

// Index range [first, last) of the lines inside the first section of that name (header excluded).
std::optional<std::pair<size_t, size_t>> FindSection(const std::vector<Line>& lines, std::string_view name)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == Line::Section && SameTextAscii(lines[i].name, name)) {
            size_t j = i + 1;
            while (j < lines.size() && lines[j].kind != Line::Section)
                ++j;
            return std::make_pair(i + 1, j);
        }
    }
    return std::nullopt;
}

std::optional<size_t> FindKey(const std::vector<Line>& lines, std::pair<size_t, size_t> range, std::string_view key)
{
    for (size_t i = range.first; i < range.second; ++i)
        if (lines[i].kind == Line::Entry && SameTextAscii(lines[i].name, key))
            return i;
    return std::nullopt;
}

std::string_view Unquote(std::string_view v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

DWORD CopyText(std::string_view text, char* buffer, DWORD size)
{
    if (size == 0)
        return 0;
    size_t n = std::min<size_t>(text.size(), size - 1);
    if (n > 0)  // an empty view may hold no pointer at all
        std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

DWORD CopyList(const std::vector<std::string_view>& items, char* buffer, DWORD size)
{
    if (size == 0)
        return 0;
    std::string joined;
    for (std::string_view item : items) {
        joined.append(item);
        joined.push_back('\0');
    }
    // A list that fills the buffer to its last byte counts as cut, as on Windows: only the count differs.
    if (joined.empty() || joined.size() + 1 < size) {
        std::memcpy(buffer, joined.data(), joined.size());
        buffer[joined.size()] = '\0';
        if (joined.empty() && size >= 2)
            buffer[1] = '\0';
        return static_cast<DWORD>(joined.size());
    }
    // Too long: cut, the last item shortened, and end with two NULs.
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer, joined.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

}  // namespace

DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer, DWORD size,
                              const std::string& fileName)
{
    std::string data = ReadWholeFile(fileName);
    std::vector<Line> lines = SplitLines(data);
    std::vector<std::string_view> items;
    if (section == nullptr) {
        for (const Line& line : lines)
            if (line.kind == Line::Section)
                items.push_back(line.name);
        return CopyList(items, buffer, size);
    }
    auto range = FindSection(lines, section);
    if (key == nullptr) {
        // A line without "=" is no key, though the section's listing shows it.
        if (range)
            for (size_t i = range->first; i < range->second; ++i)
                if (lines[i].kind == Line::Entry && lines[i].hasEquals)
                    items.push_back(lines[i].name);
        return CopyList(items, buffer, size);
    }
    if (range) {
        if (auto at = FindKey(lines, *range, key))
            return CopyText(Unquote(lines[*at].value), buffer, size);
    }
    std::string_view fallback = defaultValue ? defaultValue : "";
    fallback = fallback.substr(0, fallback.find_last_not_of(' ') + 1);
    return CopyText(fallback, buffer, size);
}

DWORD GetPrivateProfileSection(const char* section, char* buffer, DWORD size, const std::string& fileName)
{
    std::string data = ReadWholeFile(fileName);
    std::vector<Line> lines = SplitLines(data);
    std::vector<std::string> texts;
    if (auto range = FindSection(lines, section ? section : "")) {
        for (size_t i = range->first; i < range->second; ++i) {
            const Line& line = lines[i];
            if (line.kind == Line::Entry && line.hasEquals)
                texts.push_back(std::string(line.name) + "=" + std::string(line.value));
            else if (line.kind != Line::Blank)
                texts.emplace_back(line.text);
        }
    }
    std::vector<std::string_view> items(texts.begin(), texts.end());
    return CopyList(items, buffer, size);
}

DWORD GetPrivateProfileSectionNames(char* buffer, DWORD size, const std::string& fileName)
{
    return GetPrivateProfileString(nullptr, nullptr, nullptr, buffer, size, fileName);
}

namespace {

// The file's new content with the change made, or nothing when the change leaves it as it is.
std::optional<std::string> ChangedProfile(std::string data, const char* section, const char* key, const char* value)
{
    const bool byteOrderMark = StripByteOrderMark(data);  // read and written as the reader sees it
    std::vector<Line> lines = SplitLines(data);
    const std::string nl = LineEndOf(data);
    auto range = FindSection(lines, section);

    std::string result;
    if (key == nullptr) {
        if (!range)
            return std::nullopt;  // nothing to delete
        size_t from = lines[range->first - 1].begin;
        size_t to = range->second < lines.size() ? lines[range->second].begin : data.size();
        result = data.substr(0, from) + data.substr(to);
    } else if (!range) {
        if (value == nullptr)
            return std::nullopt;
        result = data;
        if (!EndsWithLineBreak(result))
            result += nl;
        result += std::string("[") + section + "]" + nl + key + "=" + value + nl;
    } else if (auto at = FindKey(lines, *range, key)) {
        const Line& line = lines[*at];
        if (value == nullptr) {
            result = data.substr(0, line.begin) + data.substr(line.end);
        } else {
            // Keep the key as the file spells it and the line's own line break.
            size_t textEnd = line.end;
            while (textEnd > line.begin && (data[textEnd - 1] == '\n' || data[textEnd - 1] == '\r'))
                --textEnd;
            result = data.substr(0, line.begin) + std::string(line.name) + "=" + value + data.substr(textEnd);
        }
    } else {
        if (value == nullptr)
            return std::nullopt;
        // After the section's last non-blank line (the header when the section is empty).
        size_t last = range->first - 1;
        for (size_t i = range->first; i < range->second; ++i)
            if (lines[i].kind != Line::Blank)
                last = i;
        size_t insertAt = lines[last].end;
        std::string prefix = data.substr(0, insertAt);
        if (!EndsWithLineBreak(prefix))
            prefix += nl;
        result = prefix + key + "=" + value + nl + data.substr(insertAt);
    }
    if (byteOrderMark)
        result.insert(0, kByteOrderMark);
    return result;
}

bool WriteProfile(const char* section, const char* key, const char* value, const std::string& fileName,
                  FileUpdate::Links links, FileUpdate::Deadline deadline, std::error_code& why)
{
    auto hasLineBreak = [](const char* s) { return s && std::strpbrk(s, "\r\n") != nullptr; };
    if (section == nullptr || hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value)) {
        why = std::make_error_code(std::errc::invalid_argument);
        return false;
    }

    // The user's settings folder, where the programs keep their own settings files, is made on the
    // first write into it; no other folder is ever made.
    if (fileName.rfind(UserSettingsFolder() + "/", 0) == 0) {
        why = MakeUserSettingsFolder();
        if (why)
            return false;
    }
    return UpdateFile(fileName, links, deadline, [&](FileUpdate& update) {
        why.clear();  // a round lost to another writer that made the file first is no failure
        std::optional<std::string> existing = update.Read(kMaxProfileSize);
        if (!existing) {
            why = update.Error();
            return false;
        }
        std::optional<std::string> result = ChangedProfile(std::move(*existing), section, key, value);
        if (!result)
            return true;
        // A file past the read limit would read as empty from then on.
        if (result->size() > kMaxProfileSize) {
            why = std::make_error_code(std::errc::file_too_large);
            return false;
        }
        if (!update.Replace(*result)) {
            why = update.Error();
            return false;
        }
        return true;
    });
}

}  // namespace

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const std::string& fileName)
{
    std::error_code why;
    return WriteProfile(section, key, value, fileName, FileUpdate::Links::Follow, FileUpdate::DefaultDeadline(), why);
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const std::string& fileName,
                               FileUpdate::Deadline deadline, std::error_code& why)
{
    return WriteProfile(section, key, value, fileName, FileUpdate::Links::Follow, deadline, why);
}

bool WritePrivateProfileStringNoLink(const char* section, const char* key, const char* value,
                                     const std::string& fileName, FileUpdate::Deadline deadline, std::error_code& why)
{
    return WriteProfile(section, key, value, fileName, FileUpdate::Links::Refuse, deadline, why);
}

}  // namespace win
