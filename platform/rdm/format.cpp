/*
 * Reads and writes rdm's binary files: a fixed header holding a magic number, kind, version,
 * sizes, an entry count, four auxiliary words and two CRC-32s, followed by count entries of
 * entrySize bytes. The body CRC at offset 32 covers everything after the header, and the header
 * CRC at offset 60 covers the header bytes before it, so a writer must store the body CRC first.
 * The dictionary file holds file, record, field and set entries, counted in aux[0] to aux[3];
 * ParseDictionary decodes them and CheckDictionary enforces their cross-references before a
 * Dictionary is handed out, and EncodeDictionary writes the reverse. CompareKeys orders the bytes
 * of key fields.
 */
#include "platform/rdm/format.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace rdm::format {

// Continues from crc, so a CRC can be built over several calls; a size of 0 returns crc unchanged,
// and a 3 GiB buffer goes to zlib as three 1 GiB pieces.
std::uint32_t Crc32(const void* data, std::size_t size, std::uint32_t crc)
{
    auto p = static_cast<const Bytef*>(data);
    // zlib takes 32-bit lengths; feed larger bodies in pieces.
    while (size > 0) {
        // At most 2^30 bytes per call, which fits zlib's 32-bit length.
        auto piece = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        crc = static_cast<std::uint32_t>(crc32(crc, p, piece));
        p += piece;
        size -= piece;
    }
    return crc;
}

namespace {

// Little-endian: 0x1234 is stored as 0x34, then 0x12.
void StoreU16(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

std::uint16_t LoadU16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Bytes 0 to 59 hold every header field, the body CRC at 32 among them, and are all covered by the
// header CRC.
constexpr std::size_t kHeaderCrcOffset = 60;

}  // namespace

void EncodeHeader(const Header& header, unsigned char* out)
{
    // Zeroing first keeps the unused bytes from 52 to 59 at zero, so the same Header always gives
    // the same header CRC.
    std::memset(out, 0, kHeaderSize);
    StoreU32(out, kMagic);
    StoreU16(out + 4, static_cast<std::uint16_t>(header.kind));
    StoreU16(out + 6, header.version);
    StoreU64(out + 8, header.fileSize);
    StoreU32(out + 16, header.entrySize);
    StoreU32(out + 20, static_cast<std::uint32_t>(header.item));
    StoreU64(out + 24, header.count);
    StoreU32(out + 32, header.bodyCrc);
    for (int i = 0; i < 4; ++i)
        StoreU32(out + 36 + 4 * i, header.aux[i]);
    // Written last, over the bytes stored above.
    StoreU32(out + kHeaderCrcOffset, Crc32(out, kHeaderCrcOffset));
}

int DecodeHeader(const unsigned char* file, std::size_t fileSize, FileKind kind, Header* header)
{
    // Too short to hold a header, or not an rdm file.
    if (fileSize < kHeaderSize || LoadU32(file) != kMagic)
        return S_BADFILE;
    // The CRC is checked before any field is trusted.
    if (LoadU32(file + kHeaderCrcOffset) != Crc32(file, kHeaderCrcOffset))
        return S_BADFILE;
    // Decoded into a local, so *header is left untouched on any failure.
    Header h;
    h.kind = static_cast<FileKind>(LoadU16(file + 4));
    h.version = LoadU16(file + 6);
    h.fileSize = LoadU64(file + 8);
    h.entrySize = LoadU32(file + 16);
    h.item = static_cast<std::int32_t>(LoadU32(file + 20));
    h.count = LoadU64(file + 24);
    h.bodyCrc = LoadU32(file + 32);
    for (int i = 0; i < 4; ++i)
        h.aux[i] = LoadU32(file + 36 + 4 * i);
    // The kind must be the caller's, the version the one this code writes, the recorded size the
    // real size, and entrySize nonzero because it is divided by below.
    if (h.kind != kind || h.version != kVersion || h.fileSize != fileSize || h.entrySize == 0)
        return S_BADFILE;
    // count * entrySize must not wrap before it is compared with the size.
    std::uint64_t body = fileSize - kHeaderSize;
    // With a 128-byte body and entrySize 64, count must be at most 2 and 2 * 64 must equal 128; a
    // count of 2^58 would wrap the product but fails the division first.
    if (h.count > body / h.entrySize || h.count * h.entrySize != body)
        return S_BADFILE;
    *header = h;
    return S_OKAY;
}

int CheckBody(const unsigned char* file, const Header& header)
{
    // Trusts header.fileSize as the length of file, so it is called only after DecodeHeader has
    // succeeded.
    return Crc32(file + kHeaderSize, header.fileSize - kHeaderSize) == header.bodyCrc ? S_OKAY : S_BADFILE;
}

void SealFile(unsigned char* file, std::size_t size)
{
    // The body CRC goes first because the header CRC covers it; the reverse order would leave a
    // stale header CRC. size must be at least kHeaderSize.
    StoreU32(file + 32, Crc32(file + kHeaderSize, size - kHeaderSize));
    StoreU32(file + kHeaderCrcOffset, Crc32(file, kHeaderCrcOffset));
}

// Linear search; the first record with that type wins, and -1 means none.
int Dictionary::RecordIndex(std::int32_t type) const
{
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].type == type)
            return static_cast<int>(i);
    return -1;
}

// For example, number 2005 names place 5 of the record with type kFirstRecordType + 2, at
// fields[firstField + 5] if that record has more than 5 fields.
int Dictionary::FieldIndex(std::int32_t number) const
{
    // Field numbers carry their record's number and their place in it.
    int r = RecordIndex(kFirstRecordType + number / 1000);
    // Negative numbers and numbers of unknown records give -1.
    if (number < 0 || r < 0)
        return -1;
    std::uint32_t place = static_cast<std::uint32_t>(number % 1000);
    const RecordEntry& rec = records[r];
    return place < rec.fieldCount ? static_cast<int>(rec.firstField + place) : -1;
}

int Dictionary::SetIndex(std::int32_t type) const
{
    for (std::size_t i = 0; i < sets.size(); ++i)
        if (sets[i].type == type)
            return static_cast<int>(i);
    return -1;
}

namespace {

// Names are stored NUL-terminated, so an inner NUL would cut the name on reload.
bool ValidName(const std::string& name, std::size_t maxLength)
{
    return !name.empty() && name.size() <= maxLength && name.find('\0') == std::string::npos;
}

// No path separators and no dot names, so a file name is a single path component.
bool ValidFileName(const std::string& name)
{
    return ValidName(name, kMaxFileName) && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos;
}

}  // namespace

// Returns S_BADFILE at the first rule broken, and S_OKAY when the dictionary is consistent.
int CheckDictionary(const Dictionary& dict)
{
    std::set<std::string> names;
    // Kinds may only be Data or Key; names must be valid and unique, and a duplicate fails the set
    // insert.
    for (const FileEntry& f : dict.files) {
        if ((f.kind != FileKind::Data && f.kind != FileKind::Key) || !ValidFileName(f.name) ||
            !names.insert(f.name).second)
            return S_BADFILE;
    }
    // fileUsers counts the references to each file; fieldOwner maps each field to the record that
    // claims it, -1 while none does.
    std::vector<int> fileUsers(dict.files.size(), 0);
    std::vector<int> fieldOwner(dict.fields.size(), -1);
    std::set<std::int32_t> types;
    for (std::size_t r = 0; r < dict.records.size(); ++r) {
        const RecordEntry& rec = dict.records[r];
        // Types must lie in the record range and be unique.
        if (rec.type < kFirstRecordType || rec.type > kLastRecordType || !types.insert(rec.type).second)
            return S_BADFILE;
        if (rec.size == 0 || rec.size > kMaxRecordSize || !ValidName(rec.name, kMaxRecordName))
            return S_BADFILE;
        // dataFile must index a file of kind Data.
        if (rec.dataFile >= dict.files.size() || dict.files[rec.dataFile].kind != FileKind::Data)
            return S_BADFILE;
        ++fileUsers[rec.dataFile];
        // Range check without wrapping firstField + fieldCount: with 10 fields, firstField 8 and
        // fieldCount 3, 3 > 2 rejects it. At most 1000 fields keeps each place recoverable as
        // number % 1000.
        if (rec.fieldCount > 1000 || rec.firstField > dict.fields.size() ||
            rec.fieldCount > dict.fields.size() - rec.firstField)
            return S_BADFILE;
        for (std::uint32_t i = 0; i < rec.fieldCount; ++i) {
            std::uint32_t f = rec.firstField + i;
            // Ranges of different records may not overlap.
            if (fieldOwner[f] != -1)
                return S_BADFILE;
            fieldOwner[f] = static_cast<int>(r);
        }
    }
    for (std::size_t f = 0; f < dict.fields.size(); ++f) {
        const FieldEntry& fld = dict.fields[f];
        // A field no record claims, or one whose record index disagrees with its owner, is
        // rejected.
        if (fieldOwner[f] < 0 || fld.record != static_cast<std::uint32_t>(fieldOwner[f]))
            return S_BADFILE;
        const RecordEntry& rec = dict.records[fld.record];
        // The number must follow the scheme FieldIndex decodes: place 2 of the record with type
        // kFirstRecordType + 3 must be 3002.
        if (fld.number != (rec.type - kFirstRecordType) * 1000 + static_cast<std::int32_t>(f - rec.firstField))
            return S_BADFILE;
        if (!ValidName(fld.name, kMaxFieldName))
            return S_BADFILE;
        // Int32 fields take exactly 4 bytes; Text fields any nonzero size; any other type is
        // rejected.
        if (fld.type == FieldType::Int32) {
            if (fld.size != 4)
                return S_BADFILE;
        } else if (fld.type != FieldType::Text || fld.size == 0) {
            return S_BADFILE;
        }
        // The field must fit its record without wrapping: in a 20-byte record, offset 16 with size
        // 4 passes, size 8 fails.
        if (fld.offset > rec.size || fld.size > rec.size - fld.offset)
            return S_BADFILE;
        // Unkeyed fields name no key file; Unique and Duplicates keys name a Key file; any other
        // key kind is rejected.
        if (fld.key == KeyKind::None) {
            if (fld.keyFile != kNoFile)
                return S_BADFILE;
        } else if (fld.key == KeyKind::Unique || fld.key == KeyKind::Duplicates) {
            if (fld.keyFile >= dict.files.size() || dict.files[fld.keyFile].kind != FileKind::Key)
                return S_BADFILE;
            ++fileUsers[fld.keyFile];
        } else {
            return S_BADFILE;
        }
    }
    // Every data file holds one record type and every key file one key field.
    for (int users : fileUsers)
        if (users != 1)
            return S_BADFILE;
    // Set types must start at kFirstSetType and be unique, with valid names.
    std::set<std::int32_t> setTypes;
    for (const SetEntry& s : dict.sets)
        if (s.type < kFirstSetType || !ValidName(s.name, kMaxSetName) || !setTypes.insert(s.type).second)
            return S_BADFILE;
    return S_OKAY;
}

namespace {

// A NUL-terminated name in a fixed array; no NUL within it means a damaged entry.
bool LoadName(const unsigned char* p, std::size_t capacity, std::string* name)
{
    // The NUL is looked for only within the fixed array, never past the entry.
    const void* nul = std::memchr(p, 0, capacity);
    if (!nul)
        return false;
    name->assign(reinterpret_cast<const char*>(p), static_cast<const unsigned char*>(nul) - p);
    return true;
}

// Cut to the array so that even an unchecked dictionary cannot overrun its entry.
void StoreName(unsigned char* p, std::size_t capacity, const std::string& name)
{
    // At most capacity - 1 bytes go into a zero-filled entry, so the last byte stays NUL; longer
    // names are cut.
    std::memcpy(p, name.data(), std::min(name.size(), capacity - 1));
}

}  // namespace

int ParseDictionary(const unsigned char* file, std::size_t size, Dictionary* dict)
{
    Header h;
    if (int s = DecodeHeader(file, size, FileKind::Dictionary, &h); s != S_OKAY)
        return s;
    // Dictionary entries have one fixed size, and the body must match its CRC.
    if (h.entrySize != kDictEntrySize || CheckBody(file, h) != S_OKAY)
        return S_BADFILE;
    // Summed in 64 bits so that four 32-bit counts cannot wrap.
    std::uint64_t total = std::uint64_t(h.aux[0]) + h.aux[1] + h.aux[2] + h.aux[3];
    if (total != h.count)
        return S_BADFILE;

    Dictionary d;
    const unsigned char* p = file + kHeaderSize;
    // Entries come in the order files, records, fields and sets, as many of each as aux[0] to
    // aux[3] say; p moves one entry per step.
    for (std::uint32_t i = 0; i < h.aux[0]; ++i, p += kDictEntrySize) {
        FileEntry f;
        // Kind in bytes 0 and 1, bytes 2 and 3 unused, name in bytes 4 to 63.
        f.kind = static_cast<FileKind>(p[0] | p[1] << 8);
        if (!LoadName(p + 4, 60, &f.name))
            return S_BADFILE;
        d.files.push_back(std::move(f));
    }
    for (std::uint32_t i = 0; i < h.aux[1]; ++i, p += kDictEntrySize) {
        RecordEntry r;
        r.type = static_cast<std::int32_t>(LoadU32(p));
        r.size = LoadU32(p + 4);
        r.dataFile = LoadU32(p + 8);
        r.firstField = LoadU32(p + 12);
        r.fieldCount = LoadU32(p + 16);
        if (!LoadName(p + 20, 44, &r.name))
            return S_BADFILE;
        d.records.push_back(std::move(r));
    }
    for (std::uint32_t i = 0; i < h.aux[2]; ++i, p += kDictEntrySize) {
        FieldEntry f;
        f.number = static_cast<std::int32_t>(LoadU32(p));
        f.record = LoadU32(p + 4);
        f.offset = LoadU32(p + 8);
        f.size = LoadU32(p + 12);
        f.type = static_cast<FieldType>(LoadU16(p + 16));
        f.key = static_cast<KeyKind>(LoadU16(p + 18));
        f.keyFile = LoadU32(p + 20);
        if (!LoadName(p + 24, 40, &f.name))
            return S_BADFILE;
        d.fields.push_back(std::move(f));
    }
    for (std::uint32_t i = 0; i < h.aux[3]; ++i, p += kDictEntrySize) {
        SetEntry s;
        s.type = static_cast<std::int32_t>(LoadU32(p));
        if (!LoadName(p + 4, 60, &s.name))
            return S_BADFILE;
        d.sets.push_back(std::move(s));
    }
    // Decoded values are checked before they are handed out; on failure *dict stays as it was.
    if (int s = CheckDictionary(d); s != S_OKAY)
        return s;
    *dict = std::move(d);
    return S_OKAY;
}

std::vector<unsigned char> EncodeDictionary(const Dictionary& dict)
{
    std::size_t count = dict.files.size() + dict.records.size() + dict.fields.size() + dict.sets.size();
    // Zero-filled, so unused bytes and name ends are zero.
    std::vector<unsigned char> out(kHeaderSize + count * kDictEntrySize, 0);
    unsigned char* p = out.data() + kHeaderSize;
    for (const FileEntry& f : dict.files) {
        StoreU16(p, static_cast<std::uint16_t>(f.kind));
        StoreName(p + 4, 60, f.name);
        p += kDictEntrySize;
    }
    for (const RecordEntry& r : dict.records) {
        StoreU32(p, static_cast<std::uint32_t>(r.type));
        StoreU32(p + 4, r.size);
        StoreU32(p + 8, r.dataFile);
        StoreU32(p + 12, r.firstField);
        StoreU32(p + 16, r.fieldCount);
        StoreName(p + 20, 44, r.name);
        p += kDictEntrySize;
    }
    for (const FieldEntry& f : dict.fields) {
        StoreU32(p, static_cast<std::uint32_t>(f.number));
        StoreU32(p + 4, f.record);
        StoreU32(p + 8, f.offset);
        StoreU32(p + 12, f.size);
        StoreU16(p + 16, static_cast<std::uint16_t>(f.type));
        StoreU16(p + 18, static_cast<std::uint16_t>(f.key));
        StoreU32(p + 20, f.keyFile);
        StoreName(p + 24, 40, f.name);
        p += kDictEntrySize;
    }
    for (const SetEntry& s : dict.sets) {
        StoreU32(p, static_cast<std::uint32_t>(s.type));
        StoreName(p + 4, 60, s.name);
        p += kDictEntrySize;
    }
    Header h;
    h.kind = FileKind::Dictionary;
    h.fileSize = out.size();
    h.entrySize = kDictEntrySize;
    h.count = count;
    h.aux[0] = static_cast<std::uint32_t>(dict.files.size());
    h.aux[1] = static_cast<std::uint32_t>(dict.records.size());
    h.aux[2] = static_cast<std::uint32_t>(dict.fields.size());
    h.aux[3] = static_cast<std::uint32_t>(dict.sets.size());
    // The body CRC is taken over the finished body before EncodeHeader, which then adds the header
    // CRC.
    h.bodyCrc = Crc32(out.data() + kHeaderSize, out.size() - kHeaderSize);
    EncodeHeader(h, out.data());
    return out;
}

int CompareKeys(FieldType type, const unsigned char* a, const unsigned char* b, std::uint32_t size)
{
    if (type == FieldType::Int32) {
        auto x = static_cast<std::int32_t>(LoadU32(a));
        auto y = static_cast<std::int32_t>(LoadU32(b));
        // Signed comparison, so -1 sorts before 1; size is not used for Int32.
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // Unsigned bytes up to the first shared NUL: "AB" sorts before "ABC" because 0 < 'C', and
    // "AB\0x" equals "AB\0y".
    for (std::uint32_t i = 0; i < size; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
        if (a[i] == 0)
            break;
    }
    return 0;
}

}  // namespace rdm::format
