// Where a row's database lies, as the size, the check and the save all find it.
#include "backup/database_files.h"

#include <gtest/gtest.h>

TEST(DatabaseFiles, PathAndFolderOfARow)
{
    struct Case {
        const char* dbPath;
        const char* rowPath;
        const char* path;
        const char* folder;
    } cases[] = {
        {"/inst/db", "m1\\fokonyv", "/inst/db/m1/fokonyv", "/inst/db/m1/"},
        {"C:\\TRAZO\\DB", "trazosys\\trazosys", "/TRAZO/DB/trazosys/trazosys", "/TRAZO/DB/trazosys/"},
        {"db", "m2/merleg", "db/m2/merleg", "db/m2/"},  // relative stays relative
        {"/inst/db", "merleg", "/inst/db/merleg", "/inst/db/"},
        {"", "m1\\fokonyv", "/m1/fokonyv", "/m1/"},
        {"/inst/db/", "m1\\x\\fokonyv", "/inst/db//m1/x/fokonyv", "/inst/db//m1/x/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DatabasePath(c.dbPath, c.rowPath), c.path) << c.dbPath << " " << c.rowPath;
        EXPECT_EQ(DatabaseFolder(c.dbPath, c.rowPath), c.folder) << c.dbPath << " " << c.rowPath;
    }
}
