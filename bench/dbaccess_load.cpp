// The database list of a large installation: TZVSession::LoadDatabaseList and the selections of all
// companies and all databases into their datasets, over a system database of 10,000 database records
// and 500 companies. Peer: the same records walked with the runtime's calls alone, into nothing.
// Goal: the load and both selections under 100 ms.
#include "datasets/mendo_cds.h"
#include "datasets/tzx_felugyelet.h"
#include "dbaccess/tzv_session.h"
#include "platform/rdm/rdm.h"
#include "tools/sample_install.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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

void BM_LoadAndSelect(benchmark::State& state)
{
    TZVSession session;
    if (!session.ReadProductIni(g_folder.c_str()) || !session.Open() || !session.OpenModuleDatabase(0, 0))
        std::abort();
    TZXFelugyelet felugyelet(&session);
    felugyelet.Bind();
    for (auto _ : state) {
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
    }
    session.CloseAllDatabases();
    session.Close();
}

// The part of the load that fills no dataset.
void BM_LoadDatabaseList(benchmark::State& state)
{
    TZVSession session;
    if (!session.ReadProductIni(g_folder.c_str()) || !session.Open() || !session.OpenModuleDatabase(0, 0))
        std::abort();
    for (auto _ : state)
        if (!session.LoadDatabaseList())
            std::abort();
    session.CloseAllDatabases();
    session.Close();
}

void BM_RuntimeWalk(benchmark::State& state)
{
    DB_TASK task{};
    dt_opentask(&task);
    if (dt_open((g_folder + "/DB/trazosys/trazosys").c_str(), "s", &task) != 0)
        std::abort();
    lock_request locks[] = {{kAdatbazisRecord, 'r'}, {kDbSlotRecord, 'r'}, {kCeg2Record, 'r'}};
    dt_lock(3, locks, &task, 0);
    static unsigned char buffer[1024];
    for (auto _ : state) {
        for (int type : {kAdatbazisRecord, kDbSlotRecord})
            for (int s = dt_recfrst(type, &task, 0); s == 0; s = dt_recnext(&task, 0))
                dt_recread(buffer, &task, 0);
        for (long key : {kCeg2CegkodKey, kAdatbazisCegkodKey})
            for (int s = dt_keyfrst(key, &task, 0); s == 0; s = dt_keynext(key, &task, 0))
                dt_recread(buffer, &task, 0);
        benchmark::DoNotOptimize(buffer);
    }
    dt_closetask(&task);
}

BENCHMARK(BM_LoadAndSelect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDatabaseList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RuntimeWalk)->Unit(benchmark::kMillisecond);

class TimeReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            seconds[run.benchmark_name()] = run.GetAdjustedRealTime() / 1e3;  // reported in ms
    }
    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/dbaccess-load.XXXXXX";
    if (!::mkdtemp(pattern))
        return 1;
    g_folder = pattern;
    BuildInstallation();

    benchmark::Initialize(&argc, argv);
    TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double load = reporter.seconds["BM_LoadAndSelect"];
    double list = reporter.seconds["BM_LoadDatabaseList"];
    double walk = reporter.seconds["BM_RuntimeWalk"];
    if (load > 0 && list > 0 && walk > 0) {
        std::printf("load and selections: %.1f ms (goal: under 100 ms), %.1f times the runtime's walk alone\n",
                    load * 1e3, load / walk);
        std::printf("LoadDatabaseList alone: %.2f ms, %.1f times the runtime's walk alone\n", list * 1e3, list / walk);
    }
    benchmark::Shutdown();
    std::filesystem::remove_all(g_folder);
    return 0;
}
