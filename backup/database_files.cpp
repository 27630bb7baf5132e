/*
 * Resolves a grid row's database path, and its folder, under the database directory.
 */
#include "backup/database_files.h"

#include "platform/win/paths.h"

std::string DatabasePath(const std::string& dbPath, const std::string& rowPath)
{
    return win::NativePath(dbPath + "/" + rowPath);
}

std::string DatabaseFolder(const std::string& dbPath, const std::string& rowPath)
{
    const std::string path = DatabasePath(dbPath, rowPath);
    // With no '/', rfind gives npos and npos + 1 wraps to 0, so the folder is empty.
    return path.substr(0, path.rfind('/') + 1);
}
