// The archives' file names of both schemes, without a window.
#include "backup/archive_name.h"

#include <gtest/gtest.h>

TEST(ArchiveName, BothSchemes)
{
    struct Case {
        int scheme, module, database, company, install;
        QDate day;
        const char* name;
    } cases[] = {
        {0, 3, 2, 1, 0, QDate(2010, 4, 14), "0000-001-03-002-100414"},
        {1, 3, 2, 1, 0, QDate(2010, 4, 14), "0000-100414-001-03-002"},
        {0, 3, 2, 1234, 7, QDate(2010, 4, 14), "0007-1234-03-002-100414"},  // wider than its width
        {1, 1, 5, 2, 12345, QDate(2009, 12, 31), "12345-091231-002-01-005"},
        {2, 1, 1, 1, 0, QDate(2010, 1, 1), ""},  // no such scheme
        {-1, 1, 1, 1, 0, QDate(2010, 1, 1), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArchiveName(static_cast<ArchiveScheme>(c.scheme), c.day, c.install, c.company, c.module, c.database),
                  c.name)
            << c.scheme << " " << c.name;
}
