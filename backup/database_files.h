#pragma once
// Where a grid row's database lies: the database directory joined with the row's path, which ends
// with the database's file stem. Both in this system's separators.
#include <string>

// The database itself (folder and file stem), as the checker is given it.
std::string DatabasePath(const std::string& dbPath, const std::string& rowPath);

// The folder that holds the database's files, with its trailing separator.
std::string DatabaseFolder(const std::string& dbPath, const std::string& rowPath);
