#pragma once
// The Windows profile (INI file) functions, with the semantics the programs rely on:
// section and key names match without regard to case (ASCII letters), the first section and the
// first key of a name win, blanks around names and values are trimmed, a value in matching quotes
// loses them, lines starting with ";" are comments, results are cut to the caller's buffer as Windows
// cuts them, and lists are NUL-separated with a second NUL at the end. CR LF, LF and a lone CR each
// end a line.
// Byte-transparent: the caller chooses the code page of the texts.
#include "platform/win/atomic_file.h"

#include <cstdint>
#include <string>
#include <system_error>

namespace win {

using DWORD = std::uint32_t;

// Larger files are taken as empty rather than read into memory whole, and are not written.
constexpr std::uintmax_t kMaxProfileSize = 32u << 20;

// section == nullptr: every section name; key == nullptr: every key of the section (the lines that
// hold "="); otherwise the key's value, or `defaultValue` (trailing blanks removed) when the key is
// missing. Returns the number of characters copied without the terminating NUL; a list that does not
// fit, or fills the buffer to its last byte, returns size - 2.
DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer, DWORD size,
                              const std::string& fileName);

// Every non-blank line of the section ("key=value", comments included), NUL-separated.
DWORD GetPrivateProfileSection(const char* section, char* buffer, DWORD size, const std::string& fileName);

DWORD GetPrivateProfileSectionNames(char* buffer, DWORD size, const std::string& fileName);

// Creates file, section and key as needed; replaces a key's value in place; a new key goes after
// the last line of its section, a new section at the end of the file. key == nullptr deletes the
// section, value == nullptr deletes the key. New lines end as the file's first line does, CR LF in a
// file that has no line end yet. The file is replaced atomically (see FileUpdate: writers of one file
// wait for each other, a link's target is written, owner, group and mode are kept). Fails (false)
// when the file cannot be written, when the result would be larger than files that are read (32 MiB),
// or when a text holds a line break: it would inject lines.
bool WritePrivateProfileString(const char* section, const char* key, const char* value, const std::string& fileName);

// The same write, waiting for other writers only until the deadline; a failure says why (see
// FileUpdate::Error; EINVAL for a text with a line break, EFBIG for a result over the size limit).
bool WritePrivateProfileString(const char* section, const char* key, const char* value, const std::string& fileName,
                               FileUpdate::Deadline deadline, std::error_code& why);

// The same write for a file in a folder that someone else may change: the file is written only as
// the regular file it is, and a link in its place fails the write (ELOOP) instead of being followed.
bool WritePrivateProfileStringNoLink(const char* section, const char* key, const char* value,
                                     const std::string& fileName, FileUpdate::Deadline deadline, std::error_code& why);

}  // namespace win
