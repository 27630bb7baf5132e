// Builds a database from fuzzed files, opens it and walks every key and record type.
// Input: one flags byte, then chunks of a 16-bit little-endian length and that many bytes: the
// dictionary first, then the files it names, in its order. Flag 1 seals every chunk (sets its
// checksums) and flag 2 first sets its recorded size to its real size, so that the fuzzer reaches
// the content behind the checks; flag 4 opens exclusively instead of shared.
#include "platform/rdm/format.h"
#include "platform/rdm/rdm.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace rdm::format;

std::vector<std::vector<unsigned char>> Chunks(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::vector<unsigned char>> chunks;
    while (size >= 2) {
        std::size_t length = data[0] | data[1] << 8;
        data += 2;
        size -= 2;
        if (length > size)
            length = size;
        chunks.emplace_back(data, data + length);
        data += length;
        size -= length;
    }
    return chunks;
}

void Prepare(std::vector<unsigned char>& file, std::uint8_t flags)
{
    if (file.size() < kHeaderSize)
        return;
    if (flags & 2)
        StoreU64(file.data() + 8, file.size());
    if (flags & 1)
        SealFile(file.data(), file.size());
}

void Write(const std::filesystem::path& path, const std::vector<unsigned char>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // One folder for the whole run, removed at its end.
    static const struct Folder {
        Folder()
        {
            char name[] = "/tmp/rdm-fuzz.XXXXXX";
            if (!::mkdtemp(name))
                std::abort();
            path = name;
        }
        ~Folder()
        {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
        std::filesystem::path path;
    } folder;
    const std::filesystem::path& dir = folder.path;
    if (size < 1)
        return 0;
    std::uint8_t flags = data[0];
    std::vector<std::vector<unsigned char>> chunks = Chunks(data + 1, size - 1);
    if (chunks.empty())
        return 0;

    for (const auto& entry : std::filesystem::directory_iterator(dir))
        std::filesystem::remove(entry.path());
    Prepare(chunks[0], flags);
    Write(dir / "db.dbd", chunks[0]);
    Dictionary dict;
    if (ParseDictionary(chunks[0].data(), chunks[0].size(), &dict) == rdm::S_OKAY) {
        // Names in a parsed dictionary are plain file names: they stay inside the folder.
        for (std::size_t i = 0; i < dict.files.size() && i + 1 < chunks.size(); ++i) {
            Prepare(chunks[i + 1], flags);
            Write(dir / dict.files[i].name, chunks[i + 1]);
        }
    }

    DB_TASK task{};
    if (dt_opentask(&task) != rdm::S_OKAY)
        std::abort();
    std::string name = (dir / "db").string();
    if (dt_open(name.c_str(), (flags & 4) ? "x" : "s", &task) == rdm::S_OKAY) {
        std::vector<lock_request> locks;
        for (const RecordEntry& r : dict.records)
            locks.push_back({r.type, 'r'});
        for (const SetEntry& s : dict.sets)
            locks.push_back({s.type, 'w'});
        if (dt_lock(static_cast<int>(locks.size()), locks.data(), &task, 0) != rdm::S_OKAY)
            std::abort();  // nobody else holds this database
        static unsigned char buffer[kMaxRecordSize];
        for (const FieldEntry& f : dict.fields) {
            if (f.key == KeyKind::None)
                continue;
            for (int s = dt_keyfrst(f.number, &task, 0); s == rdm::S_OKAY; s = dt_keynext(f.number, &task, 0))
                dt_recread(buffer, &task, 0);
        }
        for (const RecordEntry& r : dict.records)
            for (int s = dt_recfrst(r.type, &task, 0); s == rdm::S_OKAY; s = dt_recnext(&task, 0))
                dt_recread(buffer, &task, 0);
        for (const lock_request& l : locks)
            l.item >= kFirstSetType ? dt_setfree(l.item, &task, 0) : dt_recfree(l.item, &task, 0);
        dt_iclose(&task, 0);
    }
    dt_closetask(&task);
    return 0;
}
