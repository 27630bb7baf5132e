// Driver of dbaccess_load.sh: the database list of a large installation, a system database of 10,000
// database records and 500 companies.
//   dbaccess_load build FOLDER   writes the installation
//   dbaccess_load load FOLDER    TZVSession::LoadDatabaseList and the selections of all companies and all
//                                databases into their datasets
//   dbaccess_load walk FOLDER    the same records walked with the runtime's calls alone, into nothing
// Both open the system database first, untimed; each prints "WALL CPU" in seconds of the work after it.
#include "bench/timing.h"
#include "datasets/mendo_cds.h"
#include "datasets/tzx_felugyelet.h"
#include "dbaccess/tzv_session.h"
#include "platform/rdm/rdm.h"
#include "tools/sample_install.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kDatabases = 10000;
constexpr int kCompanies = 500;

std::string g_folder;

void BuildInstallation()
{
    std::string dbPath = g_folder + "/DB";
    std::filesystem::create_directories(dbPath + "/trazosys");
    std::ofstream(g_folder + "/trazo.ini") << "[MODULOK]\r\nDBPATH=" << dbPath << "\r\nTRAZONET=INTERNAL\r\n";
    std::vector<ceg2_rec> companies;
    for (int i = 0; i < kCompanies; ++i) {
        ceg2_rec c{};
        c.cegkod = (i * 7919) % kCompanies + 1;  // stored out of key order
        c.rogzitesdatum = 20090101 + i % 28;
        sampleinstall::SetRecordText(c.cegnev, "Cég " + std::to_string(c.cegkod) + " Kft.");
        sampleinstall::SetRecordText(c.varos, "Székesfehérvár");
        sampleinstall::SetRecordText(c.hosszunev, "Hosszú név " + std::to_string(c.cegkod));
        companies.push_back(c);
    }
    std::vector<adatbazis_rec> databases;
    std::vector<DbSlotRecord> slots;
    int next[16] = {};
    for (int i = 0; i < kDatabases; ++i) {
        adatbazis_rec r{};
        r.modulkod = 1 + i % 15;
        r.adatbaziskod = ++next[r.modulkod];
        r.cegkod = (i * 31) % kCompanies + 1;
        r.rogzitesdatum = 20100101 + i % 28;
        r.workstatus = i % 50 == 0 ? -1 : 0;
        sampleinstall::SetRecordText(r.adatbazisnev, "Adatbázis " + std::to_string(i));
        sampleinstall::SetRecordText(r.eleresiut, "ceg" + std::to_string(r.cegkod) + "\\" + std::to_string(i) + "\\db");
        databases.push_back(r);
        if (i % 10 == 0)
            slots.push_back({r.modulkod, r.adatbaziskod, i % 16, i});
    }
    if (sampleinstall::WriteSystemDatabase(dbPath + "/trazosys/trazosys", companies, databases, slots) != 0)
        std::abort();
}

void LoadAndSelect()
{
    TZVSession session;
    if (!session.ReadProductIni(g_folder.c_str()) || !session.Open() || !session.OpenModuleDatabase(0, 0))
        std::abort();
    TZXFelugyelet felugyelet(&session);
    felugyelet.Bind();
    bench::Print(bench::Measure([&] {
        if (!session.LoadDatabaseList())
            std::abort();
        TTZXCeg2CDS companies;
        companies.CreateDataSet();
        companies.SetupFields();
        felugyelet.SelectCompanies(&companies, 0, nullptr);
        TTZXAdatbazisCDS databases;
        databases.CreateDataSet();
        databases.SetupFields();
        felugyelet.SelectDatabases(&databases, 0, 0, 0);
        if (companies.RecordCount() != kCompanies || databases.RecordCount() != kDatabases - kDatabases / 50)
            std::abort();
    }));
    session.CloseAllDatabases();
    session.Close();
}

void RuntimeWalk()
{
    DB_TASK task{};
    dt_opentask(&task);
    if (dt_open((g_folder + "/DB/trazosys/trazosys").c_str(), "s", &task) != 0)
        std::abort();
    lock_request locks[] = {{kAdatbazisRecord, 'r'}, {kDbSlotRecord, 'r'}, {kCeg2Record, 'r'}};
    dt_lock(3, locks, &task, 0);
    static unsigned char buffer[1024];
    int records = 0;
    bench::Print(bench::Measure([&] {
        for (int type : {kAdatbazisRecord, kDbSlotRecord})
            for (int s = dt_recfrst(type, &task, 0); s == 0; s = dt_recnext(&task, 0))
                records += dt_recread(buffer, &task, 0) == 0;
        for (long key : {kCeg2CegkodKey, kAdatbazisCegkodKey})
            for (int s = dt_keyfrst(key, &task, 0); s == 0; s = dt_keynext(key, &task, 0))
                records += dt_recread(buffer, &task, 0) == 0;
    }));
    // The database records twice (by type and by key), the slots once, the companies once.
    if (records != 2 * kDatabases + kDatabases / 10 + kCompanies)
        std::abort();
    dt_close(&task);
    dt_closetask(&task);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: dbaccess_load build|load|walk FOLDER\n");
        return 2;
    }
    const std::string mode = argv[1];
    g_folder = argv[2];
    if (mode == "build")
        BuildInstallation();
    else if (mode == "load")
        LoadAndSelect();
    else if (mode == "walk")
        RuntimeWalk();
    else {
        std::fprintf(stderr, "dbaccess_load: unknown mode %s\n", mode.c_str());
        return 2;
    }
    return 0;
}
