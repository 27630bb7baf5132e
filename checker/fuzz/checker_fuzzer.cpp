// The checker on a database made of the input's bytes. The input is a flags byte, then the
// dictionary and the files it names, in its order, split at kSeparator. Flag 1 makes the dictionary's
// checksums fit; flag 2 gives every other file a sound header (from the dictionary, for the whole
// entries it holds) so that the checks of slots and keys are reached often.
#include "checker/db_check.h"
#include "platform/rdm/format.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

using namespace rdm::format;

namespace {

constexpr std::string_view kSeparator = "\n--next file--\n";

// One folder for the whole run, removed when the run ends.
const std::string& Folder()
{
    static const struct RunFolder {
        RunFolder()
        {
            path = (std::filesystem::temp_directory_path() / "checker-fuzz.XXXXXX").string();
            if (!::mkdtemp(path.data()))
                std::abort();
        }
        ~RunFolder()
        {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
        std::string path;
    } folder;
    return folder.path;
}

void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

unsigned char* Bytes(std::string& s)
{
    return reinterpret_cast<unsigned char*>(s.data());
}

// A header that fits the file's whole entries; bytes past them are dropped.
void MakeSound(std::string& bytes, FileKind kind, std::int32_t item, std::uint32_t entrySize)
{
    if (bytes.size() < kHeaderSize)
        bytes.resize(kHeaderSize);
    Header h;
    h.kind = kind;
    h.entrySize = entrySize;
    h.item = item;
    h.count = (bytes.size() - kHeaderSize) / entrySize;
    h.fileSize = kHeaderSize + h.count * entrySize;
    bytes.resize(static_cast<std::size_t>(h.fileSize));
    EncodeHeader(h, Bytes(bytes));
    SealFile(Bytes(bytes), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static std::FILE* sink = std::fopen("/dev/null", "w");
    if (size < 1)
        return 0;
    const unsigned flags = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> parts;
    for (std::size_t at; (at = rest.find(kSeparator)) != std::string_view::npos;) {
        parts.emplace_back(rest.substr(0, at));
        rest.remove_prefix(at + kSeparator.size());
    }
    parts.emplace_back(rest);

    const std::string& folder = Folder();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    std::string& dictionary = parts[0];
    if ((flags & 1) && dictionary.size() >= kHeaderSize)
        SealFile(Bytes(dictionary), dictionary.size());
    Write(folder + "/db.dbd", dictionary);

    Dictionary dict;
    if (ParseDictionary(Bytes(dictionary), dictionary.size(), &dict) == rdm::S_OKAY) {
        for (std::size_t f = 0; f < dict.files.size() && f + 1 < parts.size(); ++f) {
            std::string& bytes = parts[f + 1];
            if (flags & 2) {
                for (const RecordEntry& rec : dict.records)
                    if (rec.dataFile == f)
                        MakeSound(bytes, FileKind::Data, rec.type, kSlotHeaderSize + rec.size);
                for (const FieldEntry& field : dict.fields)
                    if (field.keyFile == f)
                        MakeSound(bytes, FileKind::Key, field.number, field.size + kKeyAddressSize);
            }
            Write(folder + "/" + dict.files[f].name, bytes);
        }
    }
    checker::CheckDatabase(folder + "/db", sink);
    return 0;
}
