#pragma once
// Paths of the program and of the user, and the conversion of Windows-style paths read from files
// or typed by the user.
#include <string>
#include <string_view>
#include <system_error>

namespace win {

std::string ProgramPath();    // the running executable
std::string ProgramFolder();  // its folder, no trailing separator
// The program's own settings file, per user: "<Program>.ini" in UserSettingsFolder(), so settings
// survive a rebuild and work when the program's folder is read-only.
std::string ProgramSettingsFile();
// The installation-wide settings file beside the program: the program's path with ".ini" appended.
std::string InstallationSettingsFile();

std::string UserConfigFolder();    // $XDG_CONFIG_HOME, else ~/.config
std::string UserSettingsFolder();  // the programs' folder in it: UserConfigFolder() + "/trazo"
// Makes UserSettingsFolder() (and the config folder above it) with mode 0700 when missing, for every
// first writer into it alike; missing folders above those are made as mkdir -p does. Why it cannot be
// had; empty when it is there.
std::error_code MakeUserSettingsFolder();
std::string TempFolder();  // $TMPDIR, else /tmp; no trailing separator

// "\" becomes "/"; a drive prefix such as "C:" is dropped, so "c:\tzx" is "/tzx" and "C:\" is "/".
std::string NativePath(std::string_view path);

// Joins with one "/" between the parts (an empty folder gives the name alone).
std::string JoinPath(std::string_view folder, std::string_view name);

}  // namespace win
