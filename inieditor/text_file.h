#pragma once
// Whole-file reads for the list file, the viewer and the load check, with read errors reported
// instead of thrown.
#include <optional>
#include <string>

namespace pelko {

// The file's bytes; nothing when it cannot be opened or read to its end.
std::optional<std::string> ReadWholeFile(const std::string& fileName);

// True when a regular file is there but cannot be opened or read; a missing file is no failure.
bool UnreadableFile(const std::string& fileName);

}  // namespace pelko
