#include "checker/db_check.h"

#include "checker/body_reader.h"
#include "platform/rdm/format.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace checker {

using namespace rdm::format;

namespace {

// The runtime does not open larger dictionaries either.
constexpr off_t kMaxDictionarySize = 16 << 20;
// How many key entries ahead the slot state is fetched.
constexpr std::ptrdiff_t kAhead = 16;

std::string Num(std::uint64_t n)
{
    return std::to_string(n);
}

// Error lines, bounded per file and in all.
class Report {
public:
    explicit Report(std::FILE* out) : out_(out) {}

    void Begin(std::string where)
    {
        where_ = std::move(where);
        inFile_ = 0;
    }
    // `text` is the error's text, or a function that makes it: made only when it is listed, since
    // a badly damaged file can hold millions of errors.
    template <class Text>
    void Error(Text&& text)
    {
        ++errors_;
        if (++inFile_ > kListedPerFile || listed_ == kListedInAll) {
            cut_ = cut_ || listed_ == kListedInAll;
            return;
        }
        if constexpr (std::is_invocable_v<Text>)
            Line(text());
        else
            Line(text);
    }
    // A piece's errors, in their order: its texts are listed, the rest counted.
    void Take(const Piece& piece)
    {
        for (const std::string& text : piece.texts)
            Error(text);
        std::uint64_t rest = piece.errors - piece.texts.size();
        errors_ += rest;
        inFile_ += rest;
    }
    void End()
    {
        if (inFile_ > kListedPerFile)
            Line(Num(inFile_ - kListedPerFile) + " further errors in this file");
    }
    void Finish()
    {
        if (cut_)
            std::fprintf(out_, "  * further errors not listed (%llu in all)\n",
                         static_cast<unsigned long long>(errors_));
    }
    std::uint64_t errors() const { return errors_; }

private:
    void Line(const std::string& what)
    {
        if (listed_ == kListedInAll) {
            cut_ = true;
            return;
        }
        ++listed_;
        std::fprintf(out_, "  * %s: %s\n", where_.c_str(), what.c_str());
    }

    std::FILE* out_;
    std::string where_;
    std::uint64_t inFile_ = 0;
    std::uint64_t errors_ = 0;
    std::uint64_t listed_ = 0;
    bool cut_ = false;
};

class File {
public:
    File() = default;
    ~File()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // False with the reason in `problem`.
    bool Open(const std::string& path, std::string* problem)
    {
        // Non-blocking, so that a FIFO put in a file's place cannot stall the check.
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd_ < 0) {
            *problem = errno == ENOENT ? "missing" : std::string("cannot be opened: ") + std::strerror(errno);
            return false;
        }
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            *problem = "not a regular file";
            return false;
        }
        size_ = static_cast<std::uint64_t>(st.st_size);
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
        return true;
    }

    // Reads exactly `size` bytes from `offset`; false with the reason in `problem`.
    bool ReadAt(std::uint64_t offset, unsigned char* out, std::size_t size, std::string* problem)
    {
        std::size_t got = 0;
        while (got < size) {
            ssize_t n = ::pread(fd_, out + got, size - got, static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                *problem = n < 0 ? std::string("read error: ") + std::strerror(errno)
                                 : "ends early at byte " + Num(offset + got);
                return false;
            }
            got += static_cast<std::size_t>(n);
        }
        return true;
    }

    int fd() const { return fd_; }
    std::uint64_t size() const { return size_; }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

const char* KindName(FileKind kind)
{
    switch (kind) {
        case FileKind::Dictionary:
            return "a dictionary";
        case FileKind::Data:
            return "a data file";
        case FileKind::Key:
            return "a key file";
    }
    return "a file of unknown kind";
}

// Why DecodeHeader refused a header, told from its fields at their FORMAT.md offsets.
std::string HeaderFault(const unsigned char* header, std::uint64_t fileSize, FileKind kind)
{
    if (LoadU32(header) != kMagic)
        return "wrong magic number, not a database file";
    if (LoadU32(header + 60) != Crc32(header, 60))
        return "bad header checksum";
    auto found = static_cast<FileKind>(header[4] | header[5] << 8);
    if (found != kind)
        return std::string("header says ") + KindName(found) + ", not " + KindName(kind);
    unsigned version = header[6] | header[7] << 8;
    if (version != kVersion)
        return "unknown format version " + Num(version);
    std::uint64_t recorded = LoadU64(header + 8);
    if (recorded > fileSize)
        return "truncated: file has " + Num(fileSize) + " bytes, header says " + Num(recorded);
    if (recorded < fileSize)
        return "file has " + Num(fileSize) + " bytes, header says " + Num(recorded);
    return "entry size and entry count do not fit the file size";
}

// A 32-bit print of a key value, equal for values that CompareKeys finds equal: an Int32 value
// itself, or a hash of a text up to its NUL. Texts differing in their print compare unequal; texts
// of one print differ with a chance of one in four billion, which the check takes. Records and key
// entries are printed alike, so bytes are taken in the machine's order.
std::uint32_t KeyPrint(FieldType type, const unsigned char* value, std::uint32_t size)
{
    if (type == FieldType::Int32) {
        std::uint32_t v;
        std::memcpy(&v, value, 4);
        return v;
    }
    const void* nul = std::memchr(value, 0, size);
    std::size_t length = nul ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - value) : size;
    constexpr std::uint64_t kMix = 0xFF51AFD7ED558CCDull;
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ length;
    for (std::size_t i = 0; i < length; i += 8) {
        std::uint64_t word = 0;
        if (i + 8 <= size) {
            // A whole word of the field, with the bytes past the text's end cleared.
            std::memcpy(&word, value + i, 8);
            if (std::size_t n = length - i; n < 8)
                word &= std::endian::native == std::endian::little ? ~std::uint64_t(0) >> (64 - 8 * n)
                                                                   : ~std::uint64_t(0) << (64 - 8 * n);
        } else {
            for (std::size_t b = i; b < length; ++b)
                word = word << 8 | value[b];
        }
        h = (h ^ word) * kMix;
        h ^= h >> 32;
    }
    h ^= h >> 29;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 32;
    return static_cast<std::uint32_t>(h);
}

bool Bit(const std::vector<std::uint64_t>& bits, std::uint64_t i)
{
    return bits[i >> 6] >> (i & 63) & 1;
}

// What is wrong with two adjacent entries of a key file, or null.
const char* OrderFault(const FieldEntry& field, const unsigned char* before, const unsigned char* entry)
{
    int order = CompareKeys(field.type, before, entry, field.size);
    if (order > 0)
        return "key out of order";
    if (order == 0 && field.key == KeyKind::Unique)
        return "value repeated in a unique key";
    // Equal keys follow the order of their records.
    if (order == 0 && LoadU32(before + field.size) > LoadU32(entry + field.size))
        return "equal keys out of record order";
    return nullptr;
}

// An error found on a worker thread, kept with its piece until the pieces are reported in order.
template <class Make>
void Note(Piece& piece, Make&& make)
{
    if (++piece.errors <= kListedPerFile)
        piece.texts.push_back(make());
}

// An array of key prints, one per slot, in memory of its own: zero until written, and asked for
// in huge pages, since a key file in value order visits it all over.
class PrintArray {
public:
    PrintArray() = default;
    ~PrintArray() { Reset(); }
    PrintArray(const PrintArray&) = delete;
    PrintArray& operator=(const PrintArray&) = delete;

    bool Allocate(std::uint64_t count)
    {
        constexpr std::uint64_t kHuge = 2 << 20;
        bytes_ = static_cast<std::size_t>((count * 4 + kHuge - 1) / kHuge * kHuge);
        if (bytes_ == 0)
            return true;
        void* p = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            bytes_ = 0;
            return false;
        }
        ::madvise(p, bytes_, MADV_HUGEPAGE);
        data_ = static_cast<std::uint32_t*>(p);
        return true;
    }
    void Reset()
    {
        if (data_)
            ::munmap(data_, bytes_);
        data_ = nullptr;
        bytes_ = 0;
    }
    std::uint32_t* data() const { return data_; }

private:
    std::uint32_t* data_ = nullptr;
    std::size_t bytes_ = 0;
};

// What the key checks need of one record type's data file. For N slots and K key fields it takes
// N/8 bytes for the live slots, 4*N*K for the key values and, while a key file is checked, at most
// 5*N/8 for the slots it names (a bitmap for each of up to four worker threads, and one of the
// slots named twice).
struct Records {
    bool marked = false;    // live slots marked
    bool readable = false;  // ... and the body read whole: key addresses can be checked
    bool printed = false;   // key values taken: they can be compared
    std::uint64_t count = 0;
    std::vector<std::uint64_t> live;
    std::vector<std::uint32_t> keyFields;  // the record's key fields (dictionary indexes)
    std::vector<PrintArray> prints;        // per key field
};

class Checker {
public:
    Checker(const std::string& name, std::FILE* out) : name_(name), report_(out)
    {
        std::size_t slash = name.rfind('/');
        folder_ = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    }

    Summary Run()
    {
        if (ReadDictionary()) {
            for (std::size_t r = 0; r < dict_.records.size(); ++r)
                CheckRecordType(dict_.records[r]);
        }
        report_.Finish();
        summary_.errors = report_.errors();
        return summary_;
    }

private:
    std::string Where(FileKind kind, const std::string& fileName)
    {
        const char* what = kind == FileKind::Data ? "data file " : kind == FileKind::Key ? "key file " : "dictionary ";
        return what + Printable(fileName);
    }

    bool ReadDictionary()
    {
        std::string path = name_ + ".dbd";
        std::size_t slash = path.rfind('/');
        report_.Begin(Where(FileKind::Dictionary, slash == std::string::npos ? path : path.substr(slash + 1)));
        bool ok = ReadDictionaryFile(path);
        report_.End();
        return ok;
    }

    bool ReadDictionaryFile(const std::string& path)
    {
        File file;
        std::string problem;
        if (!file.Open(path, &problem)) {
            report_.Error(problem);
            return false;
        }
        if (file.size() < kHeaderSize) {
            report_.Error("too short for a header: " + Num(file.size()) + " bytes");
            return false;
        }
        if (file.size() > static_cast<std::uint64_t>(kMaxDictionarySize)) {
            report_.Error("too large for a dictionary: " + Num(file.size()) + " bytes");
            return false;
        }
        std::vector<unsigned char> image(static_cast<std::size_t>(file.size()));
        if (!file.ReadAt(0, image.data(), image.size(), &problem)) {
            report_.Error(problem);
            return false;
        }
        Header h;
        if (DecodeHeader(image.data(), image.size(), FileKind::Dictionary, &h) != rdm::S_OKAY) {
            report_.Error(HeaderFault(image.data(), image.size(), FileKind::Dictionary));
            return false;
        }
        if (CheckBody(image.data(), h) != rdm::S_OKAY) {
            report_.Error("body checksum does not match");
            return false;
        }
        if (ParseDictionary(image.data(), image.size(), &dict_) != rdm::S_OKAY) {
            report_.Error("damaged content: an entry breaks the rules of the format");
            return false;
        }
        return true;
    }

    // Opens a data or key file and checks its header against the dictionary. False when its body
    // cannot be walked.
    bool OpenBody(const std::string& fileName, FileKind kind, std::int32_t item, std::uint32_t entrySize, File* file,
                  Header* h)
    {
        std::string problem;
        if (!file->Open(folder_ + "/" + fileName, &problem)) {
            report_.Error(problem);
            return false;
        }
        if (file->size() < kHeaderSize) {
            report_.Error("too short for a header: " + Num(file->size()) + " bytes");
            return false;
        }
        unsigned char header[kHeaderSize];
        if (!file->ReadAt(0, header, kHeaderSize, &problem)) {
            report_.Error(problem);
            return false;
        }
        // DecodeHeader reads the header bytes only; the size it checks them against is the file's.
        if (DecodeHeader(header, static_cast<std::size_t>(file->size()), kind, h) != rdm::S_OKAY) {
            report_.Error(HeaderFault(header, file->size(), kind));
            return false;
        }
        const char* holds = kind == FileKind::Data ? "record type " : "key field ";
        if (h->item != item) {
            report_.Error(std::string("header says ") + holds + std::to_string(h->item) + ", dictionary says " +
                          std::to_string(item));
            return false;
        }
        if (h->entrySize != entrySize) {
            report_.Error("entries of " + Num(h->entrySize) + " bytes, dictionary says " + Num(entrySize));
            return false;
        }
        // Key entries hold 32-bit slot numbers.
        if (kind == FileKind::Data && h->count > 0xFFFFFFFFull) {
            report_.Error(Num(h->count) + " slots, more than key entries can address");
            return false;
        }
        return true;
    }

    void ReadFailure(const BodyReader& body)
    {
        if (body.error() != 0)
            report_.Error("read error at byte " + Num(body.failedAt()) + ": " + std::strerror(body.error()));
        else
            report_.Error("ends early at byte " + Num(body.failedAt()));
    }

    void CheckRecordType(const RecordEntry& rec)
    {
        Records records;
        for (std::uint32_t i = 0; i < rec.fieldCount; ++i)
            if (dict_.fields[rec.firstField + i].key != KeyKind::None)
                records.keyFields.push_back(rec.firstField + i);

        const std::string& dataName = dict_.files[rec.dataFile].name;
        report_.Begin(Where(FileKind::Data, dataName));
        CheckDataFile(rec, dataName, &records);
        report_.End();

        for (std::size_t k = 0; k < records.keyFields.size(); ++k) {
            const FieldEntry& field = dict_.fields[records.keyFields[k]];
            const std::string& keyName = dict_.files[field.keyFile].name;
            report_.Begin(Where(FileKind::Key, keyName));
            CheckKeyFile(field, dataName, records, records.printed ? records.prints[k].data() : nullptr);
            report_.End();
            // The values of a key already checked are not needed again.
            if (records.printed)
                records.prints[k].Reset();
        }
    }

    void AllocateRecords(const File& file, Records* records)
    {
        std::uint64_t n = records->count;
        std::uint64_t words = (n + 63) / 64;
        // With key fields laid side by side this is always less than the file's own size four times
        // over; only a dictionary whose key fields overlap many times could ask for more.
        std::uint64_t need = (2 + BodyReader::kMostWorkers) * words * 8 + n * 4 * records->keyFields.size();
        try {
            records->live.assign(static_cast<std::size_t>(words), 0);
            records->marked = true;
            if (need <= 4 * file.size()) {
                records->prints = std::vector<PrintArray>(records->keyFields.size());
                records->printed = true;
                for (PrintArray& p : records->prints)
                    records->printed = records->printed && p.Allocate(n);
                if (records->printed)
                    return;
            }
        } catch (const std::bad_alloc&) {
        }
        records->prints.clear();
        report_.Error("too many records to hold their key values in memory: keys not compared with them");
    }

    void CheckDataFile(const RecordEntry& rec, const std::string& fileName, Records* records)
    {
        File file;
        Header h;
        const std::uint32_t slotSize = kSlotHeaderSize + rec.size;
        if (!OpenBody(fileName, FileKind::Data, rec.type, slotSize, &file, &h))
            return;
        ++summary_.dataFiles;
        records->count = h.count;
        AllocateRecords(file, records);

        struct Key {
            FieldType type;
            std::uint32_t offset;
            std::uint32_t size;
            std::uint32_t* prints;
        };
        std::vector<Key> keys;
        if (records->printed)
            for (std::size_t k = 0; k < records->keyFields.size(); ++k) {
                const FieldEntry& f = dict_.fields[records->keyFields[k]];
                keys.push_back({f.type, kSlotHeaderSize + f.offset, f.size, records->prints[k].data()});
            }
        // Each piece marks whole words of its own: pieces come in multiples of 64 slots.
        std::uint64_t* live = records->marked ? records->live.data() : nullptr;

        BodyReader body(file.fd(), kHeaderSize, h.count, slotSize, [&](Piece& piece) {
            std::uint64_t slot = piece.first;
            for (const unsigned char* p = piece.data; p < piece.data + piece.size; p += slotSize, ++slot) {
                std::uint32_t status = LoadU32(p);
                if (status == kSlotLive) {
                    ++piece.live;
                    if (live)
                        live[slot >> 6] |= std::uint64_t(1) << (slot & 63);
                    for (const Key& key : keys)
                        key.prints[slot] = KeyPrint(key.type, p + key.offset, key.size);
                } else if (status == kSlotFree) {
                    ++piece.free;
                } else {
                    Note(piece, [&] { return "slot " + Num(slot) + ": bad status word " + Num(status); });
                }
            }
        });
        const Piece* piece;
        while (body.Next(&piece)) {
            summary_.records += piece->live;
            summary_.freeSlots += piece->free;
            report_.Take(*piece);
        }
        if (body.failed()) {
            ReadFailure(body);
            records->printed = false;
            return;
        }
        if (body.crc() != h.bodyCrc)
            report_.Error("body checksum does not match");
        records->readable = records->marked;
    }

    void CheckKeyFile(const FieldEntry& field, const std::string& dataName, const Records& records,
                      const std::uint32_t* prints)
    {
        File file;
        Header h;
        const std::uint32_t entrySize = field.size + kKeyAddressSize;
        if (!OpenBody(dict_.files[field.keyFile].name, FileKind::Key, field.number, entrySize, &file, &h))
            return;
        ++summary_.keyFiles;
        summary_.keyEntries += h.count;

        // The slots the key names: each worker marks a bitmap of its own, so that no two threads write
        // one word; a slot named twice by one worker is marked in `again`, which is rarely written.
        bool addressed = records.readable;
        const std::size_t words = addressed ? records.live.size() : 0;
        std::vector<std::vector<std::uint64_t>> seen;
        std::unique_ptr<std::atomic<std::uint64_t>[]> again;
        try {
            seen.assign(BodyReader::kMostWorkers, std::vector<std::uint64_t>(words));
            again = std::make_unique<std::atomic<std::uint64_t>[]>(words);
        } catch (const std::bad_alloc&) {
            report_.Error("too many records to mark in memory: key addresses not checked");
            addressed = false;
        }

        BodyReader body(file.fd(), kHeaderSize, h.count, entrySize, [&](Piece& piece) {
            std::uint64_t* mine = addressed ? seen[piece.worker].data() : nullptr;
            const unsigned char* end = piece.data + piece.size;
            const unsigned char* last = nullptr;
            std::uint64_t entry = piece.first;
            for (const unsigned char* p = piece.data; p < end; last = p, p += entrySize, ++entry) {
                std::uint32_t address = LoadU32(p + field.size);
                if (last)
                    if (const char* fault = OrderFault(field, last, p))
                        Note(piece, [&] { return "entry " + Num(entry) + ": " + fault; });
                if (!addressed)
                    continue;
                // Keys in value order visit the slots out of order: fetch what a later entry needs
                // while this one is checked.
                if (end - p > kAhead * entrySize) {
                    std::uint32_t later = LoadU32(p + kAhead * entrySize + field.size);
                    if (later < records.count) {
                        __builtin_prefetch(&records.live[later >> 6]);
                        __builtin_prefetch(&mine[later >> 6], 1);
                        if (prints)
                            __builtin_prefetch(&prints[later]);
                    }
                }
                if (address >= records.count) {
                    Note(piece, [&] {
                        return "entry " + Num(entry) + ": points at slot " + Num(address) + ", beyond the " +
                               Num(records.count) + " slots of " + Printable(dataName);
                    });
                } else if (!Bit(records.live, address)) {
                    Note(piece, [&] {
                        return "entry " + Num(entry) + ": points at slot " + Num(address) +
                               ", which holds no live record";
                    });
                } else {
                    std::uint64_t bit = std::uint64_t(1) << (address & 63);
                    if (mine[address >> 6] & bit)
                        again[address >> 6].fetch_or(bit, std::memory_order_relaxed);
                    mine[address >> 6] |= bit;
                    if (prints && prints[address] != KeyPrint(field.type, p, field.size))
                        Note(piece, [&] {
                            return "entry " + Num(entry) + ": value differs from that of slot " + Num(address);
                        });
                }
            }
        });
        const Piece* piece;
        std::vector<unsigned char> tail;  // the last entry of the piece before
        while (body.Next(&piece)) {
            if (!tail.empty())
                if (const char* fault = OrderFault(field, tail.data(), piece->head.data()))
                    report_.Error("entry " + Num(piece->first) + ": " + fault);
            report_.Take(*piece);
            tail = piece->tail;
        }
        if (body.failed()) {
            ReadFailure(body);
            return;
        }
        if (body.crc() != h.bodyCrc)
            report_.Error("body checksum does not match");
        if (!addressed)
            return;
        // Every live record once in the key.
        for (std::size_t w = 0; w < words; ++w) {
            std::uint64_t once = 0;
            std::uint64_t twice = again[w].load(std::memory_order_relaxed);
            for (const std::vector<std::uint64_t>& marks : seen) {
                twice |= once & marks[w];
                once |= marks[w];
            }
            for (std::uint64_t wrong = (records.live[w] & ~once) | twice; wrong; wrong &= wrong - 1) {
                int b = __builtin_ctzll(wrong);
                std::uint64_t slot = w * 64 + static_cast<std::uint64_t>(b);
                if (twice >> b & 1)
                    report_.Error([&] {
                        return "slot " + Num(slot) + " of " + Printable(dataName) + " is named by more than one entry";
                    });
                else
                    report_.Error([&] {
                        return "live record in slot " + Num(slot) + " of " + Printable(dataName) +
                               " is missing from the key";
                    });
            }
        }
    }

    std::string name_;
    std::string folder_;
    Report report_;
    Dictionary dict_;
    Summary summary_;
};

}  // namespace

std::string Printable(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return out;
}

Summary CheckDatabase(const std::string& name, std::FILE* out)
{
    return Checker(name, out).Run();
}

}  // namespace checker
