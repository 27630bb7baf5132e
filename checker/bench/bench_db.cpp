// Writes a database of about the size asked for, shaped like a ledger: one record type of 128-byte
// slots with a unique numeric key in slot order, a numeric key and a text key in scattered order,
// and a few freed slots.
//   mendochk_benchdb DATABASE MEGABYTES
#include "platform/rdm/writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

namespace {

struct Entry {
    std::int32_t id;
    std::int32_t account;
    std::int32_t date;
    char text[32];
    unsigned char rest[80];
};
static_assert(sizeof(Entry) == 124);

constexpr std::int32_t kEntry = 10001;

rdm::DatabaseSpec Spec()
{
    using rdm::format::FieldType;
    using rdm::format::KeyKind;
    rdm::DatabaseSpec spec;
    spec.records.push_back({"tetel",
                            kEntry,
                            sizeof(Entry),
                            "bench.d1",
                            {{"id", FieldType::Int32, 0, 4, KeyKind::Unique, "bench.k1"},
                             {"account", FieldType::Int32, 4, 4, KeyKind::Duplicates, "bench.k2"},
                             {"date", FieldType::Int32, 8, 4, KeyKind::None, ""},
                             {"text", FieldType::Text, 12, 32, KeyKind::Duplicates, "bench.k3"}}});
    return spec;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || std::atoll(argv[2]) <= 0) {
        std::fputs("usage: mendochk_benchdb DATABASE MEGABYTES\n", stderr);
        return 2;
    }
    // A slot of 128 bytes and key entries of 8, 8 and 36 bytes per record.
    const std::uint64_t records = std::uint64_t(std::atoll(argv[2])) * 1024 * 1024 / (128 + 8 + 8 + 36);
    std::unique_ptr<rdm::DatabaseWriter> w;
    if (int s = rdm::DatabaseWriter::Create(argv[1], Spec(), &w)) {
        std::fprintf(stderr, "cannot create %s: %s\n", argv[1], rdm::StatusName(s));
        return 1;
    }
    std::mt19937 random(12345);
    Entry e{};
    for (std::uint64_t i = 0; i < records; ++i) {
        e.id = static_cast<std::int32_t>(i);
        e.account = static_cast<std::int32_t>(random() % 5000);
        e.date = static_cast<std::int32_t>(45000 + i / 1000);
        std::snprintf(e.text, sizeof e.text, "tetel %08x %u", static_cast<unsigned>(random()),
                      static_cast<unsigned>(i));
        std::memset(e.rest, static_cast<int>(i), sizeof e.rest);
        std::uint32_t address;
        if (int s = w->Store(kEntry, &e, &address)) {
            std::fprintf(stderr, "store: %s\n", rdm::StatusName(s));
            return 1;
        }
        if (i % 100 == 99) {
            if (int s = w->Delete(kEntry, address)) {
                std::fprintf(stderr, "delete: %s\n", rdm::StatusName(s));
                return 1;
            }
        }
    }
    if (int s = w->Close()) {
        std::fprintf(stderr, "close: %s\n", rdm::StatusName(s));
        return 1;
    }
    return 0;
}
