#pragma once
// Whole-file reads and writes that never leave a half-written file behind.
#include <cstdint>
#include <optional>
#include <string>

namespace win {

// The whole content of a regular file of at most maxSize bytes; nothing when there is no such file
// or it cannot be read.
std::optional<std::string> ReadRegularFile(const std::string& fileName, std::uintmax_t maxSize);

// The content of a file that is about to be rewritten: empty when it does not exist yet; nothing
// when it exists but must not be rewritten (not a regular file, read-only, larger than maxSize,
// unreadable).
std::optional<std::string> ReadFileForUpdate(const std::string& fileName, std::uintmax_t maxSize);

// Writes into a temporary file in the same folder, then renames it over the target, keeping the
// target's permissions. A link is followed, so the file it points to is replaced. False on failure;
// the old file is then left as it was.
bool WriteFileAtomically(const std::string& fileName, const std::string& data);

}  // namespace win
