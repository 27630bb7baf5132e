/*
 * Loads a product INI file through the private-profile functions into a fixed table of 20 sections
 * by 100 entries, converting texts from code page 1250 to UTF-8. LoadSectionNames clears the table
 * and fills in the names. LoadSectionEntries must follow it, because it reads only the named slots
 * and clears nothing. FillKeyList records the chosen section and the slot behind each listed key,
 * which ShowKeyValue then depends on. LoadExtraIniNames reads pelko.txt from the current folder on
 * its own.
 */
#include "inieditor/pelko_modul.h"

#include "inieditor/text_file.h"
#include "platform/win/atomic_file.h"
#include "platform/win/code_page.h"
#include "platform/win/paths.h"
#include "platform/win/profile.h"
#include "platform/win/text.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace {

// The parts of a NUL-separated list up to the first empty one, as the profile functions return them.
std::vector<std::string> SplitList(const std::vector<char>& buffer)
{
    // For example, "a\0b\0\0" gives a and b. A buffer that begins with NUL gives no items.
    std::vector<std::string> items;
    size_t start = 0;
    for (size_t i = 0; i < buffer.size(); ++i) {
        if (buffer[i] != '\0')
            continue;
        if (i == start)
            break;
        items.emplace_back(buffer.data() + start, i - start);
        start = i + 1;
    }
    return items;
}

// The product joins folder, "\" and name: an empty folder is the root, not the current folder.
std::string InFolder(const std::string& folder, const std::string& name)
{
    return win::JoinPath(folder.empty() ? "/" : folder, name);
}

}  // namespace

std::string PelkoModul::ResolveIniPath(const std::string& folder, const std::string& fileName)
{
    const std::string base = win::NativePath(folder);
    // Only these four names go to DBPATH/form. With DBPATH=x in the folder's trazo.ini, the path
    // is x/form/listform.ini as joined by JoinPath.
    if (fileName == "listform.ini" || fileName == "devszla.ini" || fileName == "penzlev.ini" ||
        fileName == "rendlev.ini") {
        std::vector<char> buffer(256, '\0');
        win::DWORD n =
            win::GetPrivateProfileString("MODULOK", "DBPATH", "C:\\", buffer.data(),
                                         static_cast<win::DWORD>(buffer.size()), InFolder(base, "trazo.ini"));
        std::string dbPath = win::NativePath(win::Cp1250ToUtf8(std::string(buffer.data(), n)));
        return win::JoinPath(InFolder(dbPath, "form"), fileName);
    }
    return InFolder(base, fileName);
}

void PelkoModul::LoadSectionNames(const std::string& folder, const std::string& fileName)
{
    // Clearing every slot means a file with fewer sections keeps no names or entries left over
    // from the previous file.
    for (SectionSlot& slot : SectionTable) {
        slot.name.clear();
        for (EntrySlot& entry : slot.entries)
            entry = EntrySlot{};
    }
    const std::string file = ResolveIniPath(folder, fileName);
    // The profile functions show a file that cannot be read as an empty one; the user must know.
    if (pelko::UnreadableFile(file))
        throw std::runtime_error("unreadable: " + file);
    std::vector<char> buffer(kSectionNamesBufferSize, '\0');
    win::GetPrivateProfileSectionNames(buffer.data(), kSectionNamesBufferSize, file);
    // Sections beyond the table's 20 slots are left out.
    std::vector<std::string> names = SplitList(buffer);
    for (size_t i = 0; i < names.size() && i < SectionTable.size(); ++i)
        SectionTable[i].name = win::Cp1250ToUtf8(names[i]);
}

void PelkoModul::LoadSectionEntries(const std::string& folder, const std::string& fileName)
{
    const std::string file = ResolveIniPath(folder, fileName);
    for (SectionSlot& slot : SectionTable) {
        if (slot.name.empty())
            continue;
        std::vector<char> buffer(kSectionBufferSize, '\0');
        // The section is looked up by its name converted back to code page 1250.
        const std::string name = win::Utf8ToCp1250(slot.name);
        win::GetPrivateProfileSection(name.c_str(), buffer.data(), kSectionBufferSize, file);
        size_t next = 0;
        for (const std::string& line : SplitList(buffer)) {
            // SplitList never yields an empty line, so front() always has a character. A comment
            // line does not take a slot.
            if (line.front() == ';')
                continue;
            // Entries beyond the section's 100 slots are left out.
            if (next == slot.entries.size())
                break;
            EntrySlot& entry = slot.entries[next++];
            size_t eq = line.find('=');
            if (eq == std::string::npos)
                continue;  // takes its slot, but shows in no list
            // The split is at the first '=', so "A=b=c" gives key A and value b=c.
            entry.key = win::Cp1250ToUtf8(line.substr(0, eq));
            entry.value = win::Cp1250ToUtf8(line.substr(eq + 1));
        }
    }
}

std::vector<std::string> PelkoModul::FillSectionList() const
{
    std::vector<std::string> names;
    for (const SectionSlot& slot : SectionTable)
        if (!slot.name.empty())
            names.push_back(slot.name);
    return names;
}

std::vector<std::string> PelkoModul::FillKeyList(int position)
{
    // The section is recorded even when out of range. keySlots_ is then left empty, so
    // ShowKeyValue returns nothing.
    SelectedSection = static_cast<std::int16_t>(position);
    keySlots_.clear();
    std::vector<std::string> keys;
    if (SelectedSection < 1 || SelectedSection > kSections)
        return keys;
    const SectionSlot& slot = SectionTable[SelectedSection - 1];
    // With keys in slots 1 and 3 and slot 2 free, the list is [k1, k3] and keySlots_ is [1, 3].
    // Position 2 then reads slot 3, which is index 2.
    for (int i = 0; i < kEntries; ++i) {
        if (!slot.entries[i].key.empty()) {
            keys.push_back(slot.entries[i].key);
            keySlots_.push_back(i + 1);
        }
    }
    return keys;
}

std::optional<std::string> PelkoModul::ShowKeyValue(int position)
{
    SelectedKey = static_cast<std::int16_t>(position);
    if (SelectedSection < 1 || SelectedSection > kSections || position < 1 ||
        static_cast<size_t>(position) > keySlots_.size())
        return std::nullopt;
    return SectionTable[SelectedSection - 1].entries[keySlots_[position - 1] - 1].value;
}

std::optional<std::vector<std::string>> PelkoModul::LoadExtraIniNames()
{
    std::vector<std::string> names;
    std::error_code ec;
    // A status that cannot be read counts as no file, which gives the empty list.
    if (!std::filesystem::is_regular_file("pelko.txt", ec))
        return names;
    std::optional<std::string> text = win::ReadRegularFile("pelko.txt", win::kMaxProfileSize);
    if (!text)
        return std::nullopt;
    ExtraNamesText = *text;
    size_t start = 0;
    for (size_t lf = ExtraNamesText.find('\n'); lf != std::string::npos;
         start = lf + 1, lf = ExtraNamesText.find('\n', start)) {
        size_t end = lf;
        // A CR before the LF is dropped, so CRLF files give the same names as LF files.
        if (end > start && ExtraNamesText[end - 1] == '\r')
            --end;
        std::string line = ExtraNamesText.substr(start, end - start);
        if (line.size() < 4)
            continue;
        // Only the last four characters are compared, ignoring ASCII letter case. "arlista.Ini" is
        // accepted, and lines shorter than four characters are skipped.
        if (win::SameTextAscii(std::string_view(line).substr(line.size() - 4), ".INI"))
            names.push_back(win::Cp1250ToUtf8(line));
    }
    return names;
}
