#pragma once
// Temporary folders and small databases for the database access layer's tests.
#include "platform/rdm/writer.h"

#include "platform/win/tests/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace dbtest {

using ::TempDir;

// Record types 10005 and 10012 with one integer key each, set type 20001; `values` go into 10005.
inline void WriteLockDb(const std::string& name, const std::vector<std::int32_t>& values = {})
{
    using rdm::format::FieldType;
    using rdm::format::KeyKind;
    rdm::DatabaseSpec spec;
    std::filesystem::path stem = std::filesystem::path(name).filename();
    spec.records.push_back({"a",
                            10005,
                            4,
                            stem.string() + ".d1",
                            {{"v", FieldType::Int32, 0, 4, KeyKind::Duplicates, stem.string() + ".k1"}}});
    spec.records.push_back({"b", 10012, 4, stem.string() + ".d2", {{"w", FieldType::Int32, 0, 4, KeyKind::None, ""}}});
    spec.sets.push_back({"s", 20001});
    std::unique_ptr<rdm::DatabaseWriter> w;
    ASSERT_EQ(rdm::DatabaseWriter::Create(name, spec, &w), rdm::S_OKAY);
    for (std::int32_t v : values)
        ASSERT_EQ(w->Store(10005, &v), rdm::S_OKAY);
    ASSERT_EQ(w->Close(), rdm::S_OKAY);
}

}  // namespace dbtest

#include "dbaccess/tzx_records.h"
#include "platform/win/code_page.h"
#include "tools/sample_install.h"

#include <fstream>

namespace dbtest {

using sampleinstall::CompanyRecord;
using sampleinstall::DatabaseRecord;

// An installation in a temporary folder: trazo.ini (code page 1250) naming DB below it as DBPATH,
// and the system database with the given records.
class Installation {
public:
    Installation(const std::vector<ceg2_rec>& companies, const std::vector<adatbazis_rec>& databases,
                 const std::vector<DbSlotRecord>& slots = {})
    {
        dbPath = dir.file("DB");
        std::filesystem::create_directories(dbPath + "/trazosys");
        WriteIni("[MODULOK]\r\nDBPATH=" + dbPath + "\r\nTRAZONET=INTERNAL\r\n");
        EXPECT_EQ(sampleinstall::WriteSystemDatabase(dbPath + "/trazosys/trazosys", companies, databases, slots), 0);
    }
    void WriteIni(const std::string& utf8) const
    {
        std::ofstream(dir.file("trazo.ini"), std::ios::binary | std::ios::trunc) << win::Utf8ToCp1250(utf8);
    }
    std::string folder() const { return dir.path(); }

    TempDir dir;
    std::string dbPath;
};

}  // namespace dbtest
