#pragma once
// The load check of a settings file, with read errors reported instead of thrown.
#include <string>

namespace pelko {

// True when a regular file is there but cannot be opened or read; a missing file is no failure.
bool UnreadableFile(const std::string& fileName);

}  // namespace pelko
