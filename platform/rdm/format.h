#pragma once
// The on-disk format of a database (see FORMAT.md): the common file header, the dictionary and the
// layouts of data slots and key entries. Shared by the runtime, the writer and the checker.
#include "platform/rdm/status.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rdm::format {

constexpr std::uint32_t kMagic = 0x44525A54;  // the bytes "TZRD"
constexpr std::uint16_t kVersion = 1;
constexpr std::size_t kHeaderSize = 64;
constexpr std::size_t kDictEntrySize = 64;
constexpr std::uint32_t kSlotHeaderSize = 4;
constexpr std::uint32_t kKeyAddressSize = 4;
constexpr std::uint32_t kMaxRecordSize = 65536;
constexpr std::uint32_t kNoFile = 0xFFFFFFFF;

constexpr std::int32_t kFirstRecordType = 10000;
constexpr std::int32_t kLastRecordType = 19999;
constexpr std::int32_t kFirstSetType = 20000;

// Slot status words of a data file.
constexpr std::uint32_t kSlotFree = 0;
constexpr std::uint32_t kSlotLive = 1;

// Advisory locks (open file description locks on the dictionary), one byte each, beyond its end.
constexpr std::int64_t kOpenLockByte = std::int64_t(1) << 40;
constexpr std::int64_t LockByteOf(std::int32_t item)
{
    return kOpenLockByte + 1 + item;
}

enum class FileKind : std::uint16_t { Dictionary = 1, Data = 2, Key = 3 };
enum class FieldType : std::uint16_t { Int32 = 1, Text = 2 };
enum class KeyKind : std::uint16_t { None = 0, Unique = 1, Duplicates = 2 };

struct Header {
    FileKind kind = FileKind::Dictionary;
    std::uint16_t version = kVersion;
    std::uint64_t fileSize = 0;
    std::uint32_t entrySize = 0;
    std::int32_t item = 0;  // data file: its record type; key file: its field number
    std::uint64_t count = 0;
    std::uint32_t bodyCrc = 0;
    std::uint32_t aux[4] = {0, 0, 0, 0};  // dictionary: counts of files, records, fields, sets
};

std::uint32_t Crc32(const void* data, std::size_t size, std::uint32_t crc = 0);

// Little-endian numbers at any address.
inline std::uint32_t LoadU32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

inline std::uint64_t LoadU64(const unsigned char* p)
{
    return std::uint64_t(LoadU32(p)) | std::uint64_t(LoadU32(p + 4)) << 32;
}

inline void StoreU32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline void StoreU64(unsigned char* p, std::uint64_t v)
{
    StoreU32(p, static_cast<std::uint32_t>(v));
    StoreU32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

// Writes the 64 header bytes, header checksum included.
void EncodeHeader(const Header& header, unsigned char* out);
// Checks magic, version, kind, header checksum, and that the size recorded equals `fileSize` and
// kHeaderSize + count * entrySize. The body's checksum is checked by CheckBody.
int DecodeHeader(const unsigned char* file, std::size_t fileSize, FileKind kind, Header* header);
int CheckBody(const unsigned char* file, const Header& header);
// Sets the body checksum and the header checksum of a whole file image in place.
void SealFile(unsigned char* file, std::size_t size);

struct FileEntry {
    FileKind kind = FileKind::Data;
    std::string name;  // relative to the dictionary's folder
};

struct RecordEntry {
    std::int32_t type = 0;
    std::uint32_t size = 0;
    std::uint32_t dataFile = kNoFile;
    std::uint32_t firstField = 0;
    std::uint32_t fieldCount = 0;
    std::string name;
};

struct FieldEntry {
    std::int32_t number = 0;  // (record type - 10000) * 1000 + place in the record
    std::uint32_t record = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    FieldType type = FieldType::Int32;
    KeyKind key = KeyKind::None;
    std::uint32_t keyFile = kNoFile;
    std::string name;
};

struct SetEntry {
    std::int32_t type = 0;
    std::string name;
};

struct Dictionary {
    std::vector<FileEntry> files;
    std::vector<RecordEntry> records;
    std::vector<FieldEntry> fields;
    std::vector<SetEntry> sets;

    int RecordIndex(std::int32_t type) const;   // -1 when unknown
    int FieldIndex(std::int32_t number) const;  // -1 when unknown
    int SetIndex(std::int32_t type) const;      // -1 when unknown
};

// Longest names (without the NUL) that the fixed-size dictionary entries hold.
constexpr std::size_t kMaxFileName = 59;
constexpr std::size_t kMaxRecordName = 43;
constexpr std::size_t kMaxFieldName = 39;
constexpr std::size_t kMaxSetName = 59;

// The rules of FORMAT.md for a dictionary's content; S_OKAY or S_BADFILE.
int CheckDictionary(const Dictionary& dict);
// A whole dictionary file image: header, checksums and content checked.
int ParseDictionary(const unsigned char* file, std::size_t size, Dictionary* dict);
// A whole sealed dictionary file image.
std::vector<unsigned char> EncodeDictionary(const Dictionary& dict);

// Key order of two key values of a field: < 0, 0 or > 0. Int32 compares as signed numbers, Text as
// unsigned bytes up to the first NUL.
int CompareKeys(FieldType type, const unsigned char* a, const unsigned char* b, std::uint32_t size);

}  // namespace rdm::format
