/*
 * Builds sample installations with WriteInstallation and reads them back through the product's own
 * session, dataset selectors and low-level database calls. The round-trip test compares every
 * company and database record with the Installation the writer returned, checks module files on
 * disk and then opens each written module database to count its keys. Further tests check that a
 * seed reproduces the files byte for byte, that the total size lands near the one asked, and that
 * names are stored in code page 1250. The last test covers ParseSize and the exit codes of the
 * mkinstall tool.
 */
#include "tools/sample_install.h"
#include "datasets/mendo_cds.h"
#include "datasets/tzx_felugyelet.h"
#include "dbaccess/rdm_db.h"
#include "dbaccess/rdm_locks.h"
#include "dbaccess/tzv_session.h"
#include "platform/rdm/rdm.h"
#include "platform/win/child_process.h"
#include "platform/win/code_page.h"
#include "platform/win/tests/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every file below a folder with its content, by relative path.
std::map<std::string, std::string> Files(const fs::path& root)
{
    // Keys are relative paths, so two installations in different folders compare equal exactly
    // when they hold the same files with the same bytes.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files[fs::relative(e.path(), root).string()] = TempDir::read(e.path().string());
    return files;
}

// Record paths are "\"-separated; turning them into "/" lets std::filesystem split them into
// components.
std::string Native(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Counts a database's records of every type by key and by record walk; both must agree.
void CheckModuleDatabase(const std::string& name, std::int32_t module)
{
    rdm::DatabaseSpec spec;
    ASSERT_TRUE(sampleinstall::ModuleSpec(module, &spec));
    DB_TASK task{};
    ASSERT_EQ(dt_opentask(&task), 0);
    ASSERT_EQ(dt_open(name.c_str(), "o", &task), 0) << name;
    for (const rdm::RecordSpec& rec : spec.records) {
        int records = 0;
        // The record walk gives the true record count of this type, which each key count below
        // must match.
        for (int s = dt_recfrst(rec.type, &task, 0); s == 0; s = dt_recnext(&task, 0))
            ++records;
        EXPECT_GT(records, 0) << name;
        for (std::size_t f = 0; f < rec.fields.size(); ++f) {
            if (rec.fields[f].key == rdm::format::KeyKind::None)
                continue;
            // Key numbers are (record type - 10000) * 1000 + field index; for example, type 10005
            // with field 8 gives key 5008, the adatbazis_rec key named in SystemSpec.
            long field = (rec.type - 10000) * 1000L + static_cast<long>(f);
            int keys = 0;
            for (int s = dt_keyfrst(field, &task, 0); s == 0; s = dt_keynext(field, &task, 0))
                ++keys;
            // Each keyed field must index each record exactly once.
            EXPECT_EQ(keys, records) << name << " key " << field;
        }
    }
    dt_closetask(&task);
}

}  // namespace

TEST(SampleInstallation, RoundTripThroughTheSessionAndTheSelectors)
{
    TempDir dir;
    sampleinstall::Options options;
    options.size = 2u << 20;
    // With more than three database records, the writer must include one deleted record and one
    // without files, and the counts below rely on that.
    options.databases = 40;
    options.companies = 6;
    sampleinstall::Installation inst;
    std::string error;
    ASSERT_TRUE(sampleinstall::WriteInstallation(dir.file("inst"), options, &inst, &error)) << error;
    ASSERT_EQ(inst.companies.size(), 6u);
    ASSERT_EQ(inst.databases.size(), 40u);

    TZVSession session;
    ASSERT_TRUE(session.ReadProductIni(dir.file("inst").c_str()));
    EXPECT_EQ(session.dbPath, inst.dbPath);
    EXPECT_EQ(session.lockComm, "INTERNAL");
    EXPECT_EQ(session.lockManager, "TRAZOLM");
    ASSERT_TRUE(session.Open());
    ASSERT_NE(session.OpenModuleDatabase(0, 0), nullptr);
    TZXFelugyelet felugyelet(&session);
    ASSERT_TRUE(felugyelet.Bind());
    ASSERT_TRUE(session.LoadDatabaseList());
    // The extra entry is the system database, which inst.databases does not hold.
    EXPECT_EQ(session.databases.size(), inst.databases.size() + 1);

    TTZXCeg2CDS companies;
    companies.CreateDataSet();
    companies.SetupFields();
    // A full selection returns S_NOTFOUND, not zero, because its walk ends on not-found.
    EXPECT_EQ(felugyelet.SelectCompanies(&companies, 0, nullptr), rdm::S_NOTFOUND);
    ASSERT_EQ(companies.RecordCount(), 6);
    companies.First();
    // Both sides are walked in step, so the dataset rows must come in cegkod order, as
    // inst.companies does.
    for (const sampleinstall::Company& c : inst.companies) {
        EXPECT_EQ(companies.cegkod->AsInteger(), c.cegkod);
        EXPECT_EQ(companies.cegnev->AsString(), c.cegnev);
        EXPECT_EQ(companies.orszag->AsString(), "Magyarország");
        companies.Next();
    }

    TTZXAdatbazisCDS databases;
    databases.CreateDataSet();
    databases.SetupFields();
    felugyelet.SelectDatabases(&databases, 0, 0, 0);
    int shown = 0, deleted = 0, missing = 0;
    for (const sampleinstall::Database& db : inst.databases) {
        // A record is found exactly when its work status is not -1, because deleted records are
        // left out of the selection.
        ASSERT_TRUE(databases.FindKey({db.modulkod, db.adatbaziskod}) != (db.workstatus == -1)) << db.eleresiut;
        deleted += db.workstatus == -1;
        if (db.workstatus == -1)
            continue;
        ++shown;
        EXPECT_EQ(databases.cegkod->AsInteger(), db.cegkod);
        EXPECT_EQ(databases.adatbazisnev->AsString(), db.adatbazisnev);
        EXPECT_EQ(databases.eleresiut->AsString(), db.eleresiut);

        // Its files are those of its module, in the folder of its path.
        std::vector<std::string> files;
        ASSERT_TRUE(session.GetModuleFiles(db.modulkod, files));
        // The last part of the path is the database stem, and its parent folder holds the module's
        // files.
        fs::path folder = fs::path(inst.dbPath) / Native(db.eleresiut);
        for (const std::string& f : files)
            EXPECT_EQ(fs::exists(folder.parent_path() / f), db.written) << folder << " " << f;
        // The first module file is the stem with ".dbd"; for the path "a\b", it is "b.dbd".
        EXPECT_EQ(files.front(), folder.filename().string() + ".dbd");
        missing += !db.written;
    }
    // Equality with the non-deleted count shows that the selection holds no rows besides the found
    // ones.
    EXPECT_EQ(databases.RecordCount(), shown);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(missing, 1);
    // Closed before CheckModuleDatabase opens each module database through a task of its own.
    session.CloseAllDatabases();
    session.Close();

    // Every written module database is sound: each key holds each record.
    for (const sampleinstall::Database& db : inst.databases)
        if (db.written)
            CheckModuleDatabase((fs::path(inst.dbPath) / Native(db.eleresiut)).string(), db.modulkod);
}

TEST(SampleInstallation, SameSeedSameFilesAndTheSizeAsked)
{
    TempDir dir;
    sampleinstall::Options options;
    options.size = 4u << 20;
    sampleinstall::Installation a, b, c;
    std::string error;
    ASSERT_TRUE(sampleinstall::WriteInstallation(dir.file("a"), options, &a, &error)) << error;
    ASSERT_TRUE(sampleinstall::WriteInstallation(dir.file("b"), options, &b, &error)) << error;
    options.seed = 2;
    ASSERT_TRUE(sampleinstall::WriteInstallation(dir.file("c"), options, &c, &error)) << error;
    std::map<std::string, std::string> filesA = Files(a.dbPath);
    // Equal options give equal bytes, and seed 2 alone must change something.
    EXPECT_EQ(filesA, Files(b.dbPath));
    EXPECT_NE(filesA, Files(c.dbPath));
    // The 4 MiB asked is met within one MiB either way.
    EXPECT_GT(a.bytes, 3u << 20);
    EXPECT_LT(a.bytes, 5u << 20);

    // trazo.ini is code page 1250 and names the database directory.
    std::string ini = TempDir::read(dir.file("a/trazo.ini"));
    EXPECT_NE(ini.find("[MODULOK]"), std::string::npos);
    // DBPATH is written in code page 1250, so the UTF-8 path is converted before it is searched
    // for.
    EXPECT_NE(ini.find("DBPATH=" + win::Utf8ToCp1250(a.dbPath)), std::string::npos);
}

TEST(SampleInstallation, NamesWithAccentsInCodePage1250)
{
    TempDir dir;
    sampleinstall::Options options;
    options.size = 64u << 10;
    options.databases = 3;
    options.companies = 40;
    sampleinstall::Installation inst;
    std::string error;
    ASSERT_TRUE(sampleinstall::WriteInstallation(dir.file("inst"), options, &inst, &error)) << error;
    // trazosys.d3 is the third data file of SystemSpec, where ceg2_rec is stored.
    std::string raw = TempDir::read(inst.dbPath + "/trazosys/trazosys.d3");
    bool accented = false;
    for (const sampleinstall::Company& c : inst.companies) {
        std::string bytes = win::Utf8ToCp1250(c.cegnev);
        // The encoded name fits the 30 bytes checked here, so it is searched for as one whole run
        // of bytes in the raw file.
        EXPECT_LE(bytes.size(), 30u);
        EXPECT_NE(raw.find(bytes), std::string::npos) << c.cegnev;
        // Conversion changes only names with characters outside ASCII.
        accented |= bytes != c.cegnev;
    }
    EXPECT_TRUE(accented);
}

TEST(SampleInstallation, SizesAndArguments)
{
    struct Case {
        const char* text;
        bool ok;
        std::uint64_t bytes;
    };
    // The suffix may be lowercase; "T" is not a known suffix, and 99999999999 GiB is about 1.07e20
    // bytes, beyond 64 bits, so it is refused.
    const Case cases[] = {{"1G", true, 1ull << 30},
                          {"200M", true, 200ull << 20},
                          {"64k", true, 64ull << 10},
                          {"1000", true, 1000},
                          {"", false, 0},
                          {"G", false, 0},
                          {"-1M", false, 0},
                          {"1T", false, 0},
                          {"99999999999G", false, 0}};
    for (const Case& c : cases) {
        std::uint64_t bytes = 0;
        EXPECT_EQ(sampleinstall::ParseSize(c.text, &bytes), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(bytes, c.bytes) << c.text;
        }
    }

    const std::string tool = TRAZO_BUILD_DIR "/tools/mkinstall";
    TempDir dir;
    // Without a shell: the build folder and the temporary folder may hold blanks.
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), tool);
        std::vector<std::string> environment;
        // The child gets the test's own environment.
        for (char** e = environ; *e; ++e)
            environment.push_back(*e);
        return win::RunChildProcess(tool, args, environment).exitCode;
    };
    // Exit code 2 marks bad arguments: no folder, an unknown size suffix, "--databases" taking the
    // folder as its value and leaving none, and two folders.
    EXPECT_EQ(run({}), 2);
    EXPECT_EQ(run({"--size", "1X", dir.file("x")}), 2);
    EXPECT_EQ(run({"--databases", dir.file("x")}), 2);
    EXPECT_EQ(run({"a", "b"}), 2);
    EXPECT_EQ(run({"--seed", "7", "--size", "256K", "--databases", "4", "--companies", "2", dir.file("inst")}), 0);
    EXPECT_TRUE(fs::exists(dir.file("inst/DB/trazosys/trazosys.dbd")));
    EXPECT_TRUE(fs::exists(dir.file("inst/trazo.ini")));
    std::ofstream(dir.file("file")) << "x";
    // Exit code 1 marks an installation that could not be written, here because the target is a
    // file.
    EXPECT_EQ(run({dir.file("file")}), 1);  // not a folder
}
