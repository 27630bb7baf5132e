#pragma once
// The consistency check of one database: its dictionary, every data file and every key file, each
// read once from front to back.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace checker {

// Lines listed at most: per file, and in all.
constexpr std::uint64_t kListedPerFile = 20;
constexpr std::uint64_t kListedInAll = 200;

struct Summary {
    std::uint64_t errors = 0;
    bool errorsAtLeast = false;   // errors is a lower bound: some places were not searched through
    std::uint64_t dataFiles = 0;  // data and key files found sound enough to read through
    std::uint64_t keyFiles = 0;
    std::uint64_t records = 0;  // live records
    std::uint64_t freeSlots = 0;
    std::uint64_t keyEntries = 0;
};

// `text` with control characters replaced, so that a name from a damaged file or from the command
// line can neither break an output line nor fake one.
std::string Printable(std::string_view text);

// Checks the database `name` (its folder and file stem: the dictionary is name + ".dbd", the other
// files lie beside it) and writes one line per error to `out`, each beginning with "  * ".
Summary CheckDatabase(const std::string& name, std::FILE* out);

}  // namespace checker
