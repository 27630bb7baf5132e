#pragma once
// Sample installations of the accounting product for tests, benchmarks and the demo: trazo.ini, the
// system database with companies, database records and slot records, and the module databases with
// the files their module lists, of a chosen total size. The same options give the same files.
#include "dbaccess/tzx_records.h"
#include "platform/rdm/writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sampleinstall {

struct Options {
    std::uint64_t seed = 1;
    std::uint64_t size = 16u << 20;  // bytes of the module databases together, roughly
    int databases = 30;              // database records besides the system database
    int companies = 8;
};

struct Company {
    std::int32_t cegkod;
    std::string cegnev;  // UTF-8
};

struct Database {
    std::int32_t modulkod;
    std::int32_t adatbaziskod;
    std::int32_t cegkod;
    std::int32_t workstatus;
    std::string adatbazisnev;  // UTF-8
    std::string eleresiut;     // below the database directory, "\"-separated
    bool written;              // false: the record has no files
};

struct Installation {
    std::string dbPath;               // the database directory, DBPATH of trazo.ini
    std::vector<Company> companies;   // in cegkod order
    std::vector<Database> databases;  // in the order of their records
    std::uint64_t bytes = 0;          // of every database file written
};

// The system database: adatbazis_rec (10005, key 5008), DbSlotRecord (10012, key 12000) and ceg2_rec
// (10015, unique key 15006) in trazosys.d1-d3 and trazosys.k1-k3.
rdm::DatabaseSpec SystemSpec();
// A database of the module whose files are those of its ModuleFileTable row; false for an unknown one.
bool ModuleSpec(std::int32_t module, rdm::DatabaseSpec* spec);

// Writes a system database `name` (folder and stem) with exactly these records, in this order.
int WriteSystemDatabase(const std::string& name, const std::vector<ceg2_rec>& companies,
                        const std::vector<adatbazis_rec>& databases, const std::vector<DbSlotRecord>& slots);

// "1G", "200M", "64K" or a number of bytes.
bool ParseSize(const std::string& text, std::uint64_t* bytes);

// Writes trazo.ini (section MODULOK: DBPATH, LM_NAME, TRAZONET; code page 1250) into `folder` and the
// databases below its folder "DB". Among the database records: one of work status -1 and one whose
// files are missing (with three or more databases).
bool WriteInstallation(const std::string& folder, const Options& options, Installation* installation,
                       std::string* error);

// What was written, counted as the backup window counts it: the system database and every record
// not deleted (work status -1) are rows of its list, those without files drawn struck out.
std::string Summary(const Installation& installation);

// A database record and a company record with the fields that tests and tools fill (texts in UTF-8).
adatbazis_rec DatabaseRecord(std::int32_t modulkod, std::int32_t adatbaziskod, std::int32_t cegkod,
                             const std::string& name = "", const std::string& path = "", std::int32_t workstatus = 0);
ceg2_rec CompanyRecord(std::int32_t cegkod, const std::string& name);

// Puts UTF-8 text into a record's array as code page 1250, cut to the array, NUL-filled.
void SetRecordTextBytes(char* field, std::size_t size, const std::string& utf8);
template <std::size_t N>
void SetRecordText(char (&field)[N], const std::string& utf8)
{
    SetRecordTextBytes(field, N, utf8);
}

}  // namespace sampleinstall
