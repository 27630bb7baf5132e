// A walk of 100,000 records by key (dt_keyfrst, dt_keynext, dt_recread) against a plain sequential
// read of the same data file. Goal: at least half the read's throughput. Two databases: one whose
// records were stored in key order, as records with growing codes are, and one whose records lie
// in an order unrelated to the key, so that the walk jumps about the data file.
#include "platform/rdm/rdm.h"
#include "platform/rdm/writer.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRecords = 100000;
constexpr int kRecordType = 10005;
constexpr long kKeyField = 5008;
constexpr std::uint32_t kRecordSize = 156;

std::string g_dir;

std::string DbName(bool scattered)
{
    return g_dir + (scattered ? "/scattered/walk" : "/ordered/walk");
}
std::string DataFile(bool scattered)
{
    return DbName(scattered) + ".d1";
}

// 156-byte records with the key at offset 32, like the database records of the system database.
void BuildDatabase(bool scattered)
{
    using rdm::format::FieldType;
    using rdm::format::KeyKind;
    rdm::DatabaseSpec spec;
    rdm::RecordSpec rec{"adatbazis", kRecordType, kRecordSize, "walk.d1", {}};
    const char* numbers[] = {"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7"};
    for (std::uint32_t i = 0; i < 8; ++i)
        rec.fields.push_back({numbers[i], FieldType::Int32, 4 * i, 4, KeyKind::None, ""});
    rec.fields.push_back({"cegkod", FieldType::Int32, 32, 4, KeyKind::Duplicates, "walk.k1"});
    rec.fields.push_back({"nev", FieldType::Text, 44, 31, KeyKind::None, ""});
    spec.records.push_back(rec);
    std::filesystem::create_directories(std::filesystem::path(DbName(scattered)).parent_path());
    std::unique_ptr<rdm::DatabaseWriter> w;
    if (rdm::DatabaseWriter::Create(DbName(scattered), spec, &w) != rdm::S_OKAY)
        std::abort();
    std::vector<int> keys(kRecords);
    for (int i = 0; i < kRecords; ++i)
        keys[i] = i;
    if (scattered)
        std::shuffle(keys.begin(), keys.end(), std::mt19937(42));
    unsigned char record[kRecordSize] = {};
    for (int key : keys) {
        std::memcpy(record + 32, &key, 4);
        std::snprintf(reinterpret_cast<char*>(record) + 44, 31, "database %d", key);
        if (w->Store(kRecordType, record) != rdm::S_OKAY)
            std::abort();
    }
    if (w->Close() != rdm::S_OKAY)
        std::abort();
}

void BM_SequentialRead(benchmark::State& state)
{
    std::vector<char> buffer(64 * 1024);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        int fd = ::open(DataFile(state.range(0)).c_str(), O_RDONLY);
        ssize_t n;
        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
            bytes += n;
        ::close(fd);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(bytes);
}

void BM_KeyWalk(benchmark::State& state)
{
    DB_TASK task{};
    dt_opentask(&task);
    if (dt_open(DbName(state.range(0)).c_str(), "s", &task) != rdm::S_OKAY)
        std::abort();
    lock_request lock{kRecordType, 'r'};
    dt_lock(1, &lock, &task, 0);
    unsigned char record[kRecordSize];
    std::int64_t bytes = 0;
    for (auto _ : state) {
        int count = 0;
        for (int s = dt_keyfrst(kKeyField, &task, 0); s == rdm::S_OKAY; s = dt_keynext(kKeyField, &task, 0)) {
            dt_recread(record, &task, 0);
            ++count;
        }
        if (count != kRecords)
            std::abort();
        // The whole slot counts, as the sequential read counts every byte of the file.
        bytes += std::int64_t(kRecords) * (kRecordSize + 4);
        benchmark::DoNotOptimize(record);
    }
    state.SetBytesProcessed(bytes);
    dt_closetask(&task);
}

// Argument 0: records in key order; 1: scattered.
BENCHMARK(BM_SequentialRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyWalk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's throughput for the ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end())
                throughput[run.benchmark_name()] = it->second.value;
        }
    }
    std::map<std::string, double> throughput;
};

}  // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/rdm-keywalk.XXXXXX";
    if (!::mkdtemp(pattern))
        return 1;
    g_dir = pattern;
    BuildDatabase(false);
    BuildDatabase(true);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* arg : {"0", "1"}) {
        double walk = reporter.throughput[std::string("BM_KeyWalk/") + arg];
        double read = reporter.throughput[std::string("BM_SequentialRead/") + arg];
        if (walk > 0 && read > 0)
            std::printf("key walk / sequential read throughput, records %s: %.2f (goal: at least 0.50)\n",
                        *arg == '0' ? "in key order" : "scattered", walk / read);
    }
    benchmark::Shutdown();
    std::filesystem::remove_all(g_dir);
    return 0;
}
