#pragma once
// The product INI settings that Pelko reads once at start: the database folder named in the trazo.ini
// beside the program.
#include <string>

namespace TrazoIniModul {

// The database folder followed by a separator; empty until ReadProductIniSettings has run.
extern std::string DatabaseFolder;

// Reads DBPATH of MODULOK from programFolder/trazo.ini (default programFolder/DB) into DatabaseFolder.
void ReadProductIniSettings(const std::string& programFolder);

// The characters before the first NUL, or the whole text when it holds none.
std::string AnsiBufferToString(const std::string& buffer);

}  // namespace TrazoIniModul
