#pragma once
// The remembered marks as the settings file keeps them: "ceg:tipus:kod" entries, written
// "%03d:%02d:%03d" and joined by commas.
#include <string>
#include <vector>

struct MarkKey {
    int ceg = 0, tipus = 0, kod = 0;
    bool operator==(const MarkKey&) const = default;
};

// The entries of a stored list, from the last to the first (the order the window looks them up
// in). Commas and blanks separate; an entry that is not three whole numbers is skipped.
std::vector<MarkKey> ParseMarkList(const std::string& text);

// The stored form of the keys, in their order, without a trailing comma.
std::string FormatMarkList(const std::vector<MarkKey>& keys);
