// Driver of rdm_keywalk.sh: a walk of 100,000 records by key (dt_keyfrst, dt_keynext, dt_recread)
// against a plain sequential read of the same database's files.
//   rdm_keywalk build FOLDER        two databases: records stored in key order, as records with
//                                   growing codes are, and scattered, so that the walk jumps about
//   rdm_keywalk walk DATABASE       dt_open (which checks every file's checksums), the walk, dt_close
//   rdm_keywalk read DATABASE       open, read and close every file of the database, as the open does
// Each run prints "WALL CPU" in seconds of its work, process start-up left out.
#include "bench/timing.h"
#include "platform/rdm/rdm.h"
#include "platform/rdm/writer.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRecords = 100000;
constexpr int kRecordType = 10005;
constexpr long kKeyField = 5008;
constexpr std::uint32_t kRecordSize = 156;

// 156-byte records with the key at offset 32, like the database records of the system database.
void BuildDatabase(const std::string& name, bool scattered)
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
    std::filesystem::create_directories(std::filesystem::path(name).parent_path());
    std::unique_ptr<rdm::DatabaseWriter> w;
    if (rdm::DatabaseWriter::Create(name, spec, &w) != rdm::S_OKAY)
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

// The database's files: the dictionary, the data file and the key file, as dt_open reads them.
std::vector<std::string> DatabaseFiles(const std::string& name)
{
    return {name + ".dbd", name + ".d1", name + ".k1"};
}

int Walk(const std::string& name)
{
    DB_TASK task{};
    dt_opentask(&task);
    if (dt_open(name.c_str(), "s", &task) != rdm::S_OKAY)
        return 1;
    lock_request lock{kRecordType, 'r'};
    dt_lock(1, &lock, &task, 0);
    unsigned char record[kRecordSize];
    int count = 0;
    for (int s = dt_keyfrst(kKeyField, &task, 0); s == rdm::S_OKAY; s = dt_keynext(kKeyField, &task, 0)) {
        if (dt_recread(record, &task, 0) != rdm::S_OKAY)
            return 1;
        ++count;
    }
    dt_close(&task);
    dt_closetask(&task);
    return count == kRecords ? 0 : 1;
}

int Read(const std::string& name)
{
    std::vector<char> buffer(64 * 1024);
    for (const std::string& file : DatabaseFiles(name)) {
        const int fd = ::open(file.c_str(), O_RDONLY);
        if (fd < 0)
            return 1;
        ssize_t n;
        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
        }
        ::close(fd);
        if (n < 0)
            return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: rdm_keywalk build FOLDER | walk DATABASE | read DATABASE\n");
        return 2;
    }
    const std::string mode = argv[1], target = argv[2];
    if (mode == "build") {
        BuildDatabase(target + "/ordered/walk", false);
        BuildDatabase(target + "/scattered/walk", true);
        return 0;
    }
    if (mode != "walk" && mode != "read") {
        std::fprintf(stderr, "rdm_keywalk: unknown mode %s\n", mode.c_str());
        return 2;
    }
    int rc = 0;
    const bench::Seconds run = bench::Measure([&] { rc = mode == "walk" ? Walk(target) : Read(target); });
    if (rc != 0) {
        std::fprintf(stderr, "rdm_keywalk: %s of %s failed\n", mode.c_str(), target.c_str());
        return 1;
    }
    bench::Print(run);
    return 0;
}
