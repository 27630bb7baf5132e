#pragma once
// Pelko's picture of the chosen product INI file (its sections and their entries), the lists the
// main window shows from it, the rule that locates a product INI file, and the extra file names of
// pelko.txt. It knows no window: it takes the texts and returns what is to be shown.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class PelkoModul {
public:
    static constexpr int kSections = 20;
    static constexpr int kEntries = 100;
    static constexpr unsigned kSectionNamesBufferSize = 500;
    static constexpr unsigned kSectionBufferSize = 1000;

    struct EntrySlot {
        std::string key;  // empty: a free slot
        std::string value;
    };
    struct SectionSlot {
        std::string name;  // empty: a free slot
        std::array<EntrySlot, kEntries> entries;
    };

    // The full path of a product INI file of a local installation in `folder`: the four form files
    // lie in DBPATH/form, every other file in the folder itself. Texts in UTF-8, native path out.
    static std::string ResolveIniPath(const std::string& folder, const std::string& fileName);

    // The picture of the file `fileName` of the installation in `folder` (ResolveIniPath).
    // Throws std::runtime_error when the file is there but cannot be read.
    void LoadSectionNames(const std::string& folder, const std::string& fileName);
    void LoadSectionEntries(const std::string& folder, const std::string& fileName);

    // The section list: the names in slot order.
    std::vector<std::string> FillSectionList() const;
    // The key list of the section chosen at `position` (counted from 1) in the section list.
    std::vector<std::string> FillKeyList(int position);
    // The value of the key chosen at `position` (counted from 1) in the key list; nothing while no
    // section has been chosen.
    std::optional<std::string> ShowKeyValue(int position);
    // The INI file names listed in pelko.txt in the current folder (none when there is no such
    // file); nothing when the file is there but cannot be read.
    std::optional<std::vector<std::string>> LoadExtraIniNames();

    // Slots numbered 1..20 and 1..100 are kept at index 0..19 and 0..99.
    std::array<SectionSlot, kSections> SectionTable;
    std::int16_t SelectedSection = 0;
    std::int16_t SelectedKey = 0;
    std::string ExtraNamesText;

private:
    // For each item of the last key list, the entry slot (from 1) its key came from.
    std::vector<int> keySlots_;
};
