#pragma once
// Pelko's picture of the chosen product INI file (its sections and their entries), the lists of the
// main window filled from it, the rule that locates a product INI file, and the extra file names of
// pelko.txt.
#include <array>
#include <cstdint>
#include <string>

class CfgIniChange;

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

    explicit PelkoModul(CfgIniChange& form);

    // The full path of a product INI file of a local installation in `folder`: the four form files
    // lie in DBPATH/form, every other file in the folder itself. Texts in UTF-8, native path out.
    static std::string ResolveIniPath(const std::string& folder, const std::string& fileName);

    // Throws std::runtime_error when the chosen file is there but cannot be read.
    void LoadSectionNames();
    void LoadSectionEntries();
    void FillSectionList();
    void FillKeyList();
    void ShowKeyValue();
    void LoadExtraIniNames();

    // Slots numbered 1..20 and 1..100 are kept at index 0..19 and 0..99.
    std::array<SectionSlot, kSections> SectionTable;
    std::int16_t SelectedSection = 0;
    std::int16_t SelectedKey = 0;
    std::string ExtraNamesText;

private:
    std::string chosenFile() const;

    CfgIniChange& form_;
};
