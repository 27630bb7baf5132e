/*
 * Reads and writes the remembered mark list. SplitEntries cuts the stored text at commas and
 * blanks. ParseMarkList walks those entries from the last to the first and keeps only those that
 * split at colons into exactly three integers. FormatMarkList writes each key zero-padded and
 * joins the keys with commas.
 */
#include "backup/mark_list.h"

#include "platform/win/text.h"

#include <cstdio>

namespace {

// Splits as the class library's delimited text does: commas and blanks separate, and a trailing
// comma gives one empty entry.
std::vector<std::string> SplitEntries(const std::string& text)
{
    std::vector<std::string> entries;
    // An empty text gives no entries at all, whereas "," gives two empty ones.
    if (text.empty())
        return entries;
    std::string entry;
    for (char c : text) {
        // Neighbouring separators are not merged: "1:2:3, 4:5:6" yields an empty entry between the
        // two keys, and ParseMarkList drops it.
        if (c == ',' || c == ' ') {
            entries.push_back(entry);
            entry.clear();
        } else {
            entry.push_back(c);
        }
    }
    // The last piece is kept even when empty, which is where a trailing comma's empty entry comes
    // from.
    entries.push_back(entry);
    return entries;
}

bool ToInt(const std::string& text, int& value)
{
    const std::optional<int> parsed = win::ParseInteger<int>(text);
    if (parsed)
        value = *parsed;
    return parsed.has_value();
}

}  // namespace

std::vector<MarkKey> ParseMarkList(const std::string& text)
{
    std::vector<MarkKey> keys;
    const std::vector<std::string> entries = SplitEntries(text);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        std::vector<std::string> parts;
        size_t start = 0;
        for (size_t colon; (colon = it->find(':', start)) != std::string::npos; start = colon + 1)
            parts.push_back(it->substr(start, colon - start));
        parts.push_back(it->substr(start));
        MarkKey key;
        // Example: "001:02:003" splits into three parts and becomes {1, 2, 3}. "1:2" has two parts
        // and "1:2:3:4" has four, so both are skipped. An empty entry is one empty part and is
        // skipped too.
        if (parts.size() == 3 && ToInt(parts[0], key.ceg) && ToInt(parts[1], key.tipus) && ToInt(parts[2], key.kod))
            keys.push_back(key);
    }
    return keys;
}

std::string FormatMarkList(const std::vector<MarkKey>& keys)
{
    std::string list;
    for (const MarkKey& key : keys) {
        // Room for three full ints with signs, two colons, a comma and the terminator.
        char entry[48];
        // The widths are minimums. {1, 2, 3} becomes "001:02:003," while 1234 is written in full.
        std::snprintf(entry, sizeof entry, "%03d:%02d:%03d,", key.ceg, key.tipus, key.kod);
        list += entry;
    }
    // Drops the comma after the last entry. No keys give an empty string.
    if (!list.empty())
        list.pop_back();
    return list;
}
