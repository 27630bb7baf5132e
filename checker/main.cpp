// mendochk: the consistency checker that the backup program runs on each database it checks.
//   mendochk -a DATABASE
// DATABASE is the database's folder and name (its dictionary is DATABASE.dbd); a relative one is
// taken under the database directory in CTBPATH. Exit code 0: consistent, 1: not, 2: bad usage.
#include "checker/db_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

namespace {

void Usage()
{
    std::fputs(
        "usage: mendochk -a DATABASE\n"
        "  checks the dictionary (DATABASE.dbd), every data file and every key file of DATABASE;\n"
        "  a DATABASE without a leading / lies under the directory in CTBPATH\n",
        stderr);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], "-a") != 0 || argv[2][0] == '\0') {
        Usage();
        return 2;
    }
    std::string database = argv[2];
    const char* ctbPath = std::getenv("CTBPATH");
    if (database[0] != '/' && ctbPath && *ctbPath)
        database = std::string(ctbPath) + "/" + database;

    std::printf("Database %s\n", checker::Printable(database).c_str());
    checker::Summary s;
    try {
        s = checker::CheckDatabase(database, stdout);
    } catch (const std::bad_alloc&) {
        // The database was not checked through: it is not known to be consistent.
        std::printf("  * check stopped: out of memory\n");
        return 1;
    } catch (const std::exception& e) {
        std::printf("  * check stopped: %s\n", checker::Printable(e.what()).c_str());
        return 1;
    } catch (...) {
        std::printf("  * check stopped\n");
        return 1;
    }
    std::printf("Checked: data files: %llu (%llu records, %llu free slots); key files: %llu (%llu entries)\n",
                static_cast<unsigned long long>(s.dataFiles), static_cast<unsigned long long>(s.records),
                static_cast<unsigned long long>(s.freeSlots), static_cast<unsigned long long>(s.keyFiles),
                static_cast<unsigned long long>(s.keyEntries));
    if (s.errors == 0)
        std::printf("The database is consistent.\n");
    else
        std::printf("The database is NOT consistent: %s%llu errors.\n", s.errorsAtLeast ? "at least " : "",
                    static_cast<unsigned long long>(s.errors));
    return s.errors == 0 ? 0 : 1;
}
