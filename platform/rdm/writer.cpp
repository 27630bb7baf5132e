/*
 * Writes a database from a DatabaseSpec. BuildDictionary turns the spec into a checked Dictionary,
 * and Create opens a temporary beside each final data and key file. Store appends slots through a
 * buffer that is flushed every kFlushSize bytes, and holds key values in memory; Delete marks a
 * written slot free in place. Close writes the data headers, sorts and writes the key files, and
 * renames everything into place with the dictionary last. A writer destroyed without a successful
 * Close unlinks its temporary names.
 */
#include "platform/rdm/writer.h"

#include "platform/win/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <numeric>

namespace rdm {

using namespace format;

// Files are numbered with all data files first, in record order, and then the key files in field
// order, because key files are added only after the loop over records. Any failure in
// CheckDictionary becomes S_BADPARAM and leaves *dict untouched.
int BuildDictionary(const DatabaseSpec& spec, Dictionary* dict)
{
    Dictionary d;
    std::vector<std::pair<std::size_t, std::string>> keyFiles;  // field index, key file name
    for (const RecordSpec& rs : spec.records) {
        // Field numbers are computed from the type: keep the arithmetic in range.
        if (rs.type < kFirstRecordType || rs.type > kLastRecordType || rs.fields.size() > 1000)
            return S_BADPARAM;
        RecordEntry r;
        r.type = rs.type;
        r.size = rs.size;
        r.name = rs.name;
        r.dataFile = static_cast<std::uint32_t>(d.files.size());
        r.firstField = static_cast<std::uint32_t>(d.fields.size());
        r.fieldCount = static_cast<std::uint32_t>(rs.fields.size());
        d.files.push_back({FileKind::Data, rs.dataFile});
        for (std::size_t i = 0; i < rs.fields.size(); ++i) {
            const FieldSpec& fs = rs.fields[i];
            FieldEntry f;
            // For example, a record of type kFirstRecordType + 1 gives its third field the number
            // 1000 + 2 = 1002. The limit of 1000 fields keeps one record's numbers from reaching
            // the next record's.
            f.number = (rs.type - kFirstRecordType) * 1000 + static_cast<std::int32_t>(i);
            f.record = static_cast<std::uint32_t>(d.records.size());
            f.offset = fs.offset;
            f.size = fs.size;
            f.type = fs.type;
            f.key = fs.key;
            f.name = fs.name;
            if (fs.key != KeyKind::None)
                keyFiles.emplace_back(d.fields.size(), fs.keyFile);
            d.fields.push_back(f);
        }
        d.records.push_back(r);
    }
    for (const auto& [field, name] : keyFiles) {
        d.fields[field].keyFile = static_cast<std::uint32_t>(d.files.size());
        d.files.push_back({FileKind::Key, name});
    }
    for (const SetSpec& ss : spec.sets)
        d.sets.push_back({ss.type, ss.name});
    if (CheckDictionary(d) != S_OKAY)
        return S_BADPARAM;
    *dict = std::move(d);
    return S_OKAY;
}

// One output file: its temporary and final paths and open descriptor, plus state used only by data
// files (buffered slots, counts, running CRC, freed flags) or only by key files (key bytes and
// slot addresses in store order).
struct DatabaseWriter::File {
    ~File()
    {
        if (fd >= 0)
            ::close(fd);
    }
    std::string temp;
    std::string final;
    int fd = -1;
    // data files
    std::vector<unsigned char> buffer;
    std::uint64_t count = 0;
    std::uint64_t flushed = 0;  // bytes of the body on disk
    // Running CRC over every slot in store order, chained by Store. It no longer matches the body
    // once Delete rewrites a status, hence crcStale.
    std::uint32_t crc = 0;
    bool crcStale = false;
    // One flag per stored slot, indexed by address.
    std::vector<bool> deleted;
    // key files
    std::vector<unsigned char> keyBytes;
    // slots[i] is the address of the record whose key is the i-th run of field.size bytes in
    // keyBytes.
    std::vector<std::uint32_t> slots;
};

namespace {

// 1 MiB: the data buffer's flush threshold and BodyCrc's chunk size.
constexpr std::size_t kFlushSize = 1 << 20;

// pwrite may write only part of the data; the loop continues at the advanced offset, retries on
// EINTR and treats a zero write as failure.
bool WriteAt(int fd, const unsigned char* data, std::size_t size, off_t offset)
{
    while (size > 0) {
        ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

// The temporary file takes the place of `final` with its owner, mode and attributes, its data on the disk.
bool PrepareToReplace(int fd, const std::string& final)
{
    return win::PrepareReplacement(fd, AT_FDCWD, final);
}

// mkstemp replaces XXXXXX with a unique suffix and creates the file. The temporary sits in the
// same folder as its final name, so rename can put it in place.
int OpenTemp(const std::string& folder, const std::string& name, std::string* temp, std::string* final, int* fd)
{
    *final = folder + "/" + name;
    std::string pattern = *final + ".XXXXXX";
    *fd = ::mkstemp(pattern.data());
    if (*fd < 0)
        return S_IOERROR;
    *temp = pattern;
    return S_OKAY;
}

}  // namespace

int DatabaseWriter::Create(const std::string& name, const DatabaseSpec& spec, std::unique_ptr<DatabaseWriter>* writer)
{
    std::unique_ptr<DatabaseWriter> w(new DatabaseWriter);
    if (int s = BuildDictionary(spec, &w->dict_))
        return s;
    std::size_t slash = name.rfind('/');
    // "a/b/test" gives folder "a/b" and stem "test"; "/test" gives "/" and "test"; "test" gives
    // "." and "test". "a/" gives an empty stem and S_BADPARAM.
    w->folder_ = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    w->stem_ = slash == std::string::npos ? name : name.substr(slash + 1);
    // On any early return w is destroyed, and its destructor unlinks the temporaries made so far.
    if (w->stem_.empty())
        return S_BADPARAM;

    // The zero header reserves the first kHeaderSize bytes; Close writes the real header there
    // once the count and CRC are known.
    unsigned char blank[kHeaderSize] = {};
    for (const RecordEntry& rec : w->dict_.records) {
        auto f = std::make_unique<File>();
        if (OpenTemp(w->folder_, w->dict_.files[rec.dataFile].name, &f->temp, &f->final, &f->fd) ||
            !WriteAt(f->fd, blank, kHeaderSize, 0))
            return S_IOERROR;
        // Store flushes once the buffer reaches kFlushSize, so the buffer never holds more than
        // that plus one slot, and this reserve avoids reallocation.
        f->buffer.reserve(kFlushSize + kSlotHeaderSize + rec.size);
        w->data_.push_back(std::move(f));
    }
    for (const FieldEntry& field : w->dict_.fields) {
        std::unique_ptr<File> f;
        if (field.key != KeyKind::None) {
            f = std::make_unique<File>();
            if (OpenTemp(w->folder_, w->dict_.files[field.keyFile].name, &f->temp, &f->final, &f->fd))
                return S_IOERROR;
        }
        // keys_ gets one entry per field, null when the field has no key, so a field's index in
        // dict_.fields is also its index in keys_.
        w->keys_.push_back(std::move(f));
    }
    *writer = std::move(w);
    return S_OKAY;
}

DatabaseWriter::~DatabaseWriter()
{
    // After a successful Close the temporaries have been renamed into place, so nothing is
    // unlinked.
    if (closed_)
        return;
    for (auto* list : {&data_, &keys_})
        for (auto& f : *list)
            if (f)
                ::unlink(f->temp.c_str());
}

int DatabaseWriter::Flush(File& file)
{
    if (file.buffer.empty())
        return S_OKAY;
    // Buffered slots follow the bytes already flushed, at kHeaderSize + flushed.
    if (!WriteAt(file.fd, file.buffer.data(), file.buffer.size(), static_cast<off_t>(kHeaderSize + file.flushed)))
        return S_IOERROR;
    file.flushed += file.buffer.size();
    file.buffer.clear();
    return S_OKAY;
}

int DatabaseWriter::Store(std::int32_t recordType, const void* record, std::uint32_t* address)
{
    int r = dict_.RecordIndex(recordType);
    if (closed_ || r < 0)
        return S_BADTYPE;
    if (!record)
        return S_BADPARAM;
    const RecordEntry& rec = dict_.records[r];
    File& file = *data_[r];
    // Addresses are 32-bit, so the count stops short of 0xFFFFFFFF slots.
    if (file.count >= 0xFFFFFFFFull)
        return S_BADPARAM;
    // The new record's address is its index in store order; the fifth record stored gets slot 4.
    auto slot = static_cast<std::uint32_t>(file.count);
    auto bytes = static_cast<const unsigned char*>(record);

    std::size_t at = file.buffer.size();
    file.buffer.resize(at + kSlotHeaderSize + rec.size);
    StoreU32(file.buffer.data() + at, kSlotLive);
    std::memcpy(file.buffer.data() + at + kSlotHeaderSize, bytes, rec.size);
    // The CRC is chained across calls, so file.crc covers the whole body in slot order as long as
    // no slot is freed.
    file.crc = Crc32(file.buffer.data() + at, kSlotHeaderSize + rec.size, file.crc);
    ++file.count;
    file.deleted.push_back(false);
    if (file.buffer.size() >= kFlushSize)
        if (int s = Flush(file))
            return s;

    for (std::uint32_t i = 0; i < rec.fieldCount; ++i) {
        const FieldEntry& field = dict_.fields[rec.firstField + i];
        if (field.key == KeyKind::None)
            continue;
        File& key = *keys_[rec.firstField + i];
        // The key value is copied raw from the record at the field's offset, and the slot pushed
        // beside it keeps the pair together for Close.
        key.keyBytes.insert(key.keyBytes.end(), bytes + field.offset, bytes + field.offset + field.size);
        key.slots.push_back(slot);
    }
    if (address)
        *address = slot;
    return S_OKAY;
}

int DatabaseWriter::Delete(std::int32_t recordType, std::uint32_t address)
{
    int r = dict_.RecordIndex(recordType);
    if (closed_ || r < 0)
        return S_BADTYPE;
    File& file = *data_[r];
    if (address >= file.count || file.deleted[address])
        return S_NOTFOUND;
    // The slot may still be in the buffer. Flushing first puts it on disk, so a later flush cannot
    // overwrite the free status written next.
    if (int s = Flush(file))
        return s;
    unsigned char status[kSlotHeaderSize];
    StoreU32(status, kSlotFree);
    // For example, with record size 16, address 2 starts at kHeaderSize + 2 * (kSlotHeaderSize +
    // 16).
    off_t offset = static_cast<off_t>(kHeaderSize + std::uint64_t(address) * (kSlotHeaderSize + dict_.records[r].size));
    if (!WriteAt(file.fd, status, sizeof status, offset))
        return S_IOERROR;
    file.deleted[address] = true;
    // The running CRC still covers the old live status, so Close reads the body back to compute
    // it.
    file.crcStale = true;
    return S_OKAY;
}

namespace {

// The body's checksum read back from the file, after slots were freed in place.
int BodyCrc(int fd, std::uint64_t size, std::uint32_t* crc)
{
    std::vector<unsigned char> chunk(kFlushSize);
    std::uint32_t c = 0;
    // Reads in chunks from kHeaderSize + done and retries on EINTR. A zero read before size bytes
    // means the file is shorter than the slot count implies, and gives S_IOERROR.
    for (std::uint64_t done = 0; done < size;) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), size - done));
        ssize_t n = ::pread(fd, chunk.data(), want, static_cast<off_t>(kHeaderSize + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return S_IOERROR;
        c = Crc32(chunk.data(), static_cast<std::size_t>(n), c);
        done += static_cast<std::uint64_t>(n);
    }
    *crc = c;
    return S_OKAY;
}

}  // namespace

int DatabaseWriter::Close()
{
    // A second Close after a successful one is refused.
    if (closed_)
        return S_BADPARAM;
    for (std::size_t r = 0; r < dict_.records.size(); ++r) {
        File& file = *data_[r];
        const RecordEntry& rec = dict_.records[r];
        if (int s = Flush(file))
            return s;
        Header h;
        h.kind = FileKind::Data;
        h.entrySize = kSlotHeaderSize + rec.size;
        h.item = rec.type;
        h.count = file.count;
        // fileSize counts every slot, freed ones included, because freed slots stay in the file
        // with only their status changed.
        h.fileSize = kHeaderSize + file.count * h.entrySize;
        h.bodyCrc = file.crc;
        if (file.crcStale)
            if (int s = BodyCrc(file.fd, h.fileSize - kHeaderSize, &h.bodyCrc))
                return s;
        unsigned char header[kHeaderSize];
        EncodeHeader(h, header);
        if (!WriteAt(file.fd, header, kHeaderSize, 0))
            return S_IOERROR;
    }

    for (std::size_t f = 0; f < dict_.fields.size(); ++f) {
        const FieldEntry& field = dict_.fields[f];
        if (field.key == KeyKind::None)
            continue;
        File& key = *keys_[f];
        const std::vector<bool>& deleted = data_[field.record]->deleted;
        std::vector<std::size_t> order;
        order.reserve(key.slots.size());
        // Entries of freed slots are left out, so no key entry names a freed slot.
        for (std::size_t i = 0; i < key.slots.size(); ++i)
            if (!deleted[key.slots[i]])
                order.push_back(i);
        // Example for the group key: values 7, 9, 7, 1 at slots 0 to 3 sort to slots 3, 0, 2, 1,
        // with slot 0 before slot 2 because the sort is stable.
        const unsigned char* bytes = key.keyBytes.data();
        // Entries were taken in slot order; a stable sort keeps equal keys in that order.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return CompareKeys(field.type, bytes + a * field.size, bytes + b * field.size, field.size) < 0;
        });
        // After sorting, equal keys are adjacent, so comparing neighbours finds any duplicate.
        // S_DUPLICATE returns before any rename, and the destructor then unlinks the temporaries.
        if (field.key == KeyKind::Unique)
            for (std::size_t i = 1; i < order.size(); ++i)
                if (CompareKeys(field.type, bytes + order[i - 1] * field.size, bytes + order[i] * field.size,
                                field.size) == 0)
                    return S_DUPLICATE;

        std::uint32_t entrySize = field.size + kKeyAddressSize;
        std::vector<unsigned char> image(kHeaderSize + order.size() * entrySize);
        unsigned char* p = image.data() + kHeaderSize;
        for (std::size_t i : order) {
            std::memcpy(p, bytes + i * field.size, field.size);
            StoreU32(p + field.size, key.slots[i]);
            p += entrySize;
        }
        Header h;
        h.kind = FileKind::Key;
        h.entrySize = entrySize;
        h.item = field.number;
        h.count = order.size();
        h.fileSize = image.size();
        EncodeHeader(h, image.data());
        // A key file is built whole in one image and sealed, while a data file gets only its
        // header written, which carries the body CRC.
        SealFile(image.data(), image.size());
        if (!WriteAt(key.fd, image.data(), image.size(), 0))
            return S_IOERROR;
    }

    std::vector<unsigned char> dictImage = EncodeDictionary(dict_);
    std::string dictFinal = folder_ + "/" + stem_ + ".dbd";
    std::string dictTemp = dictFinal + ".XXXXXX";
    int fd = ::mkstemp(dictTemp.data());
    if (fd < 0)
        return S_IOERROR;
    // The dictionary temporary is prepared like the others before its descriptor is closed; on
    // failure the temporary is unlinked.
    bool written = WriteAt(fd, dictImage.data(), dictImage.size(), 0) && PrepareToReplace(fd, dictFinal);
    ::close(fd);
    if (!written) {
        ::unlink(dictTemp.c_str());
        return S_IOERROR;
    }

    // eachFile runs step on every data and key file, skips the null entries of fields without a
    // key, and stops at the first failure.
    auto eachFile = [this](auto step) {
        for (auto* list : {&data_, &keys_})
            for (auto& f : *list)
                if (f && !step(*f))
                    return false;
        return true;
    };
    // Every file is on the disk before the first rename; the dictionary goes last, so that it never
    // names files that are not in place yet.
    if (!eachFile([](const File& f) { return PrepareToReplace(f.fd, f.final); }) ||
        !eachFile([](const File& f) { return ::rename(f.temp.c_str(), f.final.c_str()) == 0; })) {
        ::unlink(dictTemp.c_str());
        return S_IOERROR;
    }
    if (::rename(dictTemp.c_str(), dictFinal.c_str()) != 0) {
        ::unlink(dictTemp.c_str());
        return S_IOERROR;
    }
    // Only from here on does the destructor leave the files alone.
    closed_ = true;
    return S_OKAY;
}

}  // namespace rdm
