#pragma once
// Paths of the program and of the user, and the conversion of Windows-style paths read from files
// or typed by the user.
#include <string>
#include <string_view>

namespace win {

std::string ProgramPath();    // the running executable
std::string ProgramFolder();  // its folder, no trailing separator
// The program's own INI file: the program's path with ".ini" appended.
std::string ProgramSettingsFile();

std::string UserConfigFolder();  // $XDG_CONFIG_HOME, else ~/.config
std::string TempFolder();        // $TMPDIR, else /tmp; no trailing separator

// "\" becomes "/"; a drive prefix such as "C:" is dropped, so "c:\tzx" is "/tzx" and "C:\" is "/".
std::string NativePath(std::string_view path);

// Joins with one "/" between the parts (an empty folder gives the name alone).
std::string JoinPath(std::string_view folder, std::string_view name);

}  // namespace win
