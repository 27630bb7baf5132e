#include "checker/db_check.h"

#include "checker/body_reader.h"
#include "platform/rdm/format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

namespace checker {

using namespace rdm::format;

namespace {

// The runtime does not open larger dictionaries either.
constexpr off_t kMaxDictionarySize = 16 << 20;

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
        fileAtLeast_ = false;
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
            Line((fileAtLeast_ ? "at least " : "") + Num(inFile_ - kListedPerFile) + " further errors in this file");
    }
    void Finish()
    {
        if (cut_)
            std::fprintf(out_, "  * further errors not listed (%s%llu in all)\n", atLeast_ ? "at least " : "",
                         static_cast<unsigned long long>(errors_));
    }
    // Places in this file holding at least one error each, not searched for them.
    void CountAtLeast(std::uint64_t n)
    {
        errors_ += n;
        inFile_ += n;
        fileAtLeast_ = atLeast_ = true;
    }
    bool atLeast() const { return atLeast_; }
    // No further line of this file would be listed.
    bool full() const { return inFile_ >= kListedPerFile || listed_ == kListedInAll; }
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
    bool fileAtLeast_ = false;  // some of this file's errors were only counted by place
    bool atLeast_ = false;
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

// Header fields that FORMAT.md fixes at 0: the reserved bytes, the aux counts of data and key files,
// and the item of a dictionary. A fault here is reported, and the file is still read.
std::string ZeroFieldFault(const unsigned char* header, FileKind kind)
{
    auto zero = [&](std::size_t from, std::size_t to) {
        return std::all_of(header + from, header + to, [](unsigned char b) { return b == 0; });
    };
    if (!zero(52, 60))
        return "reserved header bytes are not 0";
    if (kind != FileKind::Dictionary && !zero(36, 52))
        return "header's aux counts are not 0";
    if (kind == FileKind::Dictionary && !zero(20, 24))
        return "header's item is not 0";
    return {};
}

constexpr std::uint64_t kMul = 0xFF51AFD7ED558CCDull;

[[gnu::always_inline]] inline std::uint64_t Mix(std::uint64_t x)
{
    x ^= x >> 33;
    x *= kMul;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ull;
    x ^= x >> 33;
    return x;
}

// A hash of a key value together with the slot of its record, over the value's bytes as they lie.
// A 4-byte value makes a bijection of the pair, so two different pairs never share it. Longer
// values run in two lanes of alternate words, each step a bijection of its lane for a given word,
// so two values of one slot that differ within one lane never share it; other pairs share it with
// a chance of one in 2^64.
[[gnu::always_inline]] inline std::uint64_t PairHash(std::uint64_t slot, const unsigned char* value, std::uint32_t size)
{
    if (size == 4) {
        std::uint32_t v;
        std::memcpy(&v, value, 4);
        return Mix(slot << 32 | v);
    }
    auto step = [](std::uint64_t h, std::uint64_t word) {
        h = (h ^ word) * kMul;
        return h ^ (h >> 32);
    };
    std::uint64_t even = slot * 0x9E3779B97F4A7C15ull;
    std::uint64_t odd = ~even;
    std::uint32_t i = 0;
    for (; i + 16 <= size; i += 16) {
        std::uint64_t a, b;
        std::memcpy(&a, value + i, 8);
        std::memcpy(&b, value + i + 8, 8);
        even = step(even, a);
        odd = step(odd, b);
    }
    if (i + 8 <= size) {
        std::uint64_t a;
        std::memcpy(&a, value + i, 8);
        even = step(even, a);
        i += 8;
    }
    if (i < size) {
        std::uint64_t b = 0;
        std::memcpy(&b, value + i, size - i);
        odd = step(odd, b);
    }
    return Mix(even + Mix(odd));
}

// Texts as unsigned bytes up to the first NUL, as CompareKeys has it, a word at a time.
[[gnu::always_inline]] inline int CompareText(const unsigned char* a, const unsigned char* b, std::uint32_t size)
{
    constexpr std::uint64_t kLow = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    std::uint32_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        // Leave the word by the byte loop below at a difference or at a NUL of `a`.
        if (x != y || ((x - kLow) & ~x & kHigh))
            break;
    }
    for (; i < size; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
        if (a[i] == 0)
            break;
    }
    return 0;
}

// What is wrong with two adjacent entries of a key file, or null.
template <bool kText>
[[gnu::always_inline]] inline const char* OrderFault(const FieldEntry& field, const unsigned char* before,
                                                     const unsigned char* entry)
{
    int order;
    if constexpr (kText) {
        order = CompareText(before, entry, field.size);
    } else {
        auto x = static_cast<std::int32_t>(LoadU32(before));
        auto y = static_cast<std::int32_t>(LoadU32(entry));
        order = (x > y) - (x < y);
    }
    if (order > 0)
        return "key out of order";
    if (order == 0 && field.key == KeyKind::Unique)
        return "value repeated in a unique key";
    // Equal keys follow the order of their records.
    if (order == 0 && LoadU32(before + field.size) > LoadU32(entry + field.size))
        return "equal keys out of record order";
    return nullptr;
}

const char* OrderFault(const FieldEntry& field, const unsigned char* before, const unsigned char* entry)
{
    return field.type == FieldType::Text ? OrderFault<true>(field, before, entry)
                                         : OrderFault<false>(field, before, entry);
}

// An error found on a worker thread, kept with its piece until the pieces are reported in order.
template <class Make>
void Note(Piece& piece, Make&& make)
{
    if (++piece.errors <= kListedPerFile)
        piece.texts.push_back(make());
}

// What the key file's pass needs of its data file.
struct KeyScan {
    const FieldEntry* field;
    const std::string* dataName;
    bool known;           // the data file's slot count is known: addresses are checked
    std::uint64_t count;  // its slots
    unsigned shift;       // log2 of the bucket width
    std::uint64_t* sums;  // this worker's sums per bucket, or null
};

// Checks a piece of a key file: the order of its entries, and their addresses; sums their values.
template <bool kText>
void ScanKeys(Piece& piece, const KeyScan& scan)
{
    const FieldEntry& field = *scan.field;
    const std::uint32_t size = field.size;
    const std::uint32_t entrySize = size + kKeyAddressSize;
    const unsigned char* end = piece.data + piece.size;
    std::uint64_t entry = piece.first;
    for (const unsigned char* p = piece.data; p < end; p += entrySize, ++entry) {
        if (p != piece.data)
            if (const char* fault = OrderFault<kText>(field, p - entrySize, p))
                Note(piece, [&] { return "entry " + Num(entry) + ": " + fault; });
        if (!scan.known)
            continue;
        std::uint32_t address = LoadU32(p + size);
        if (address >= scan.count)
            Note(piece, [&] {
                return "entry " + Num(entry) + ": points at slot " + Num(address) + ", beyond the " + Num(scan.count) +
                       " slots of " + Printable(*scan.dataName);
            });
        else if (scan.sums)
            scan.sums[address >> scan.shift] += PairHash(address, p, kText ? size : 4);
    }
}

// The slots of a data file fall into buckets of `width` slots (a power of two). For each key field
// the data file's pass sums, per bucket, the PairHash of every live record's value and slot; the key
// file's pass sums its entries alike. Equal sums in a bucket mean, but for a chance of one in 2^64,
// that its live records are each in the key once with their values and that no entry names a slot
// there that is not live; a bucket whose sums differ is searched entry by entry. So a sound database
// is checked reading each file once in order, in a few megabytes whatever its size.
constexpr std::uint64_t kMostBuckets = 4096;  // per key field
constexpr std::uint64_t kAllBuckets = 65536;  // over the key fields of a record type
// The slots of differing buckets held in memory at once while they are searched.
constexpr std::uint64_t kSearchBytes = 4 << 20;

struct RecordFacts {
    bool known = false;     // the data file's header is sound: its slot count is known
    bool complete = false;  // ... and its body was read whole: the sums hold
    std::uint64_t count = 0;
    std::uint32_t slotSize = 0;
    unsigned shift = 0;  // log2 of the bucket width
    std::uint64_t buckets = 0;
    std::vector<std::uint32_t> keyFields;                       // dictionary indexes
    std::vector<std::vector<std::atomic<std::uint64_t>>> sums;  // per key field, per bucket
    File data;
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
        summary_.errorsAtLeast = report_.atLeast();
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
        if (std::string fault = ZeroFieldFault(image.data(), FileKind::Dictionary); !fault.empty())
            report_.Error(fault);
        // A file entry's second u16 is 0.
        for (std::uint32_t i = 0; i < h.aux[0]; ++i) {
            const unsigned char* entry = image.data() + kHeaderSize + i * kDictEntrySize;
            if (entry[2] != 0 || entry[3] != 0)
                report_.Error([&] { return "file entry " + Num(i) + ": bytes 2-3 are not 0"; });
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
        if (std::string fault = ZeroFieldFault(header, kind); !fault.empty())
            report_.Error(fault);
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
        RecordFacts facts;
        for (std::uint32_t i = 0; i < rec.fieldCount; ++i)
            if (dict_.fields[rec.firstField + i].key != KeyKind::None)
                facts.keyFields.push_back(rec.firstField + i);

        const std::string& dataName = dict_.files[rec.dataFile].name;
        report_.Begin(Where(FileKind::Data, dataName));
        CheckDataFile(rec, dataName, &facts);
        report_.End();

        for (std::size_t k = 0; k < facts.keyFields.size(); ++k) {
            const FieldEntry& field = dict_.fields[facts.keyFields[k]];
            report_.Begin(Where(FileKind::Key, dict_.files[field.keyFile].name));
            CheckKeyFile(field, dataName, facts, k);
            report_.End();
        }
    }

    void CheckDataFile(const RecordEntry& rec, const std::string& fileName, RecordFacts* facts)
    {
        Header h;
        const std::uint32_t slotSize = kSlotHeaderSize + rec.size;
        if (!OpenBody(fileName, FileKind::Data, rec.type, slotSize, &facts->data, &h))
            return;
        ++summary_.dataFiles;
        facts->known = true;
        facts->count = h.count;
        facts->slotSize = slotSize;
        const std::size_t keys = facts->keyFields.size();
        if (keys > 0 && h.count > 0) {
            std::uint64_t most = std::max<std::uint64_t>(1, std::min(kMostBuckets, kAllBuckets / keys));
            while ((h.count >> facts->shift) > most)
                ++facts->shift;
            facts->buckets = ((h.count - 1) >> facts->shift) + 1;
            for (std::size_t k = 0; k < keys; ++k)
                facts->sums.emplace_back(static_cast<std::size_t>(facts->buckets));
        }

        struct Key {
            std::uint32_t offset;
            std::uint32_t size;
            std::atomic<std::uint64_t>* sums;
        };
        std::vector<Key> fields;
        for (std::size_t k = 0; k < keys; ++k) {
            const FieldEntry& f = dict_.fields[facts->keyFields[k]];
            fields.push_back(
                {kSlotHeaderSize + f.offset, f.size, facts->sums.empty() ? nullptr : facts->sums[k].data()});
        }
        const unsigned shift = facts->shift;

        BodyReader body(facts->data.fd(), kHeaderSize, h.count, slotSize, [&](Piece& piece) {
            const std::uint64_t end = piece.first + piece.size / slotSize;
            if (piece.zero) {
                // A hole: free slots only.
                piece.free = end - piece.first;
                return;
            }
            // One walk over the slots, bucket by bucket: a piece spans few buckets.
            std::vector<std::uint64_t> local(fields.size());
            const unsigned char* p = piece.data;
            for (std::uint64_t from = piece.first; from < end;) {
                const std::uint64_t to = fields.empty() ? end : std::min(end, ((from >> shift) + 1) << shift);
                std::fill(local.begin(), local.end(), 0);
                for (std::uint64_t slot = from; slot < to; ++slot, p += slotSize) {
                    std::uint32_t status = LoadU32(p);
                    if (status == kSlotLive) {
                        ++piece.live;
                        for (std::size_t k = 0; k < fields.size(); ++k)
                            local[k] += PairHash(slot, p + fields[k].offset, fields[k].size);
                    } else if (status == kSlotFree) {
                        ++piece.free;
                    } else {
                        Note(piece, [&] { return "slot " + Num(slot) + ": bad status word " + Num(status); });
                    }
                }
                for (std::size_t k = 0; k < fields.size(); ++k)
                    fields[k].sums[from >> shift].fetch_add(local[k], std::memory_order_relaxed);
                from = to;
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
            return;
        }
        if (body.crc() != h.bodyCrc)
            report_.Error("body checksum does not match");
        facts->complete = true;
    }

    void CheckKeyFile(const FieldEntry& field, const std::string& dataName, RecordFacts& facts, std::size_t k)
    {
        File file;
        Header h;
        const std::uint32_t entrySize = field.size + kKeyAddressSize;
        if (!OpenBody(dict_.files[field.keyFile].name, FileKind::Key, field.number, entrySize, &file, &h))
            return;
        ++summary_.keyFiles;
        summary_.keyEntries += h.count;

        // Each worker sums into buckets of its own, so that no two threads write one word.
        const bool summed = facts.complete && facts.buckets > 0;
        std::vector<std::vector<std::uint64_t>> sums(summed ? BodyReader::kMostWorkers : 0,
                                                     std::vector<std::uint64_t>(facts.buckets));

        BodyReader body(file.fd(), kHeaderSize, h.count, entrySize, [&](Piece& piece) {
            KeyScan scan{&field,      &dataName,   facts.known,
                         facts.count, facts.shift, summed ? sums[piece.worker].data() : nullptr};
            if (field.type == FieldType::Text)
                ScanKeys<true>(piece, scan);
            else
                ScanKeys<false>(piece, scan);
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
        if (!summed)
            return;
        std::vector<std::uint64_t> differing;
        for (std::uint64_t b = 0; b < facts.buckets; ++b) {
            std::uint64_t entries = 0;
            for (const std::vector<std::uint64_t>& mine : sums)
                entries += mine[b];
            if (entries != facts.sums[k][b].load(std::memory_order_relaxed))
                differing.push_back(b);
        }
        if (!differing.empty())
            Search(field, dataName, facts, file, h.count, differing);
    }

    // Finds what differs in the buckets whose sums differ: their slots are read from the data file,
    // as many at a time as kSearchBytes holds, and the key file is read again for each such load.
    // Once this file's lines are all listed, each bucket not searched counts as one error: the count
    // is then a lower bound.
    void Search(const FieldEntry& field, const std::string& dataName, RecordFacts& facts, File& keyFile,
                std::uint64_t entries, const std::vector<std::uint64_t>& buckets)
    {
        struct Range {
            std::uint64_t bucket;
            std::uint64_t from;  // slots
            std::uint64_t to;
            std::uint64_t at = 0;  // place of its first slot in the load
        };
        const std::uint64_t most = std::max<std::uint64_t>(1, kSearchBytes / facts.slotSize);
        std::vector<Range> ranges;
        for (std::uint64_t b : buckets) {
            const std::uint64_t to = std::min(facts.count, (b + 1) << facts.shift);
            for (std::uint64_t from = b << facts.shift; from < to; from += most)
                ranges.push_back({b, from, std::min(to, from + most)});
        }
        const std::uint32_t entrySize = field.size + kKeyAddressSize;
        const std::uint32_t slotSize = facts.slotSize;
        std::vector<unsigned char> slots;
        for (std::size_t r = 0; r < ranges.size();) {
            if (report_.full()) {
                std::uint64_t left = 0;
                for (std::size_t i = r; i < ranges.size(); ++i)
                    left += i == r || ranges[i].bucket != ranges[i - 1].bucket;
                report_.CountAtLeast(left);
                return;
            }
            std::vector<Range> load;
            std::uint64_t held = 0;
            while (r < ranges.size() && held + (ranges[r].to - ranges[r].from) <= most) {
                load.push_back(ranges[r]);
                load.back().at = held;
                held += ranges[r].to - ranges[r].from;
                ++r;
            }
            slots.resize(static_cast<std::size_t>(held * slotSize));
            std::string problem;
            for (const Range& range : load)
                if (!facts.data.ReadAt(kHeaderSize + range.from * slotSize, slots.data() + range.at * slotSize,
                                       static_cast<std::size_t>((range.to - range.from) * slotSize), &problem)) {
                    report_.Error(Printable(dataName) + ": " + problem);
                    return;
                }
            const std::size_t words = static_cast<std::size_t>((held + 63) / 64);
            std::vector<std::atomic<std::uint64_t>> seen(words);
            std::vector<std::atomic<std::uint64_t>> twice(words);

            BodyReader body(keyFile.fd(), kHeaderSize, entries, entrySize, [&](Piece& piece) {
                std::uint64_t entry = piece.first;
                for (const unsigned char* p = piece.data; p < piece.data + piece.size; p += entrySize, ++entry) {
                    const std::uint64_t address = LoadU32(p + field.size);
                    auto in = std::upper_bound(load.begin(), load.end(), address,
                                               [](std::uint64_t a, const Range& range) { return a < range.from; });
                    if (in == load.begin() || address >= (--in)->to)
                        continue;
                    const std::uint64_t i = in->at + address - in->from;
                    const unsigned char* slot = slots.data() + i * slotSize;
                    if (LoadU32(slot) != kSlotLive) {
                        Note(piece, [&] {
                            return "entry " + Num(entry) + ": points at slot " + Num(address) +
                                   ", which holds no live record";
                        });
                        continue;
                    }
                    const std::uint64_t bit = std::uint64_t(1) << (i & 63);
                    if (seen[i >> 6].fetch_or(bit, std::memory_order_relaxed) & bit)
                        twice[i >> 6].fetch_or(bit, std::memory_order_relaxed);
                    if (std::memcmp(p, slot + kSlotHeaderSize + field.offset, field.size) != 0)
                        Note(piece, [&] {
                            return "entry " + Num(entry) + ": value differs from that of slot " + Num(address);
                        });
                }
            });
            const Piece* piece;
            while (body.Next(&piece))
                report_.Take(*piece);
            if (body.failed()) {
                ReadFailure(body);
                return;
            }
            // Every live record once in the key.
            for (const Range& range : load)
                for (std::uint64_t slot = range.from; slot < range.to; ++slot) {
                    const std::uint64_t i = range.at + slot - range.from;
                    const std::uint64_t bit = std::uint64_t(1) << (i & 63);
                    if (twice[i >> 6].load(std::memory_order_relaxed) & bit)
                        report_.Error([&] {
                            return "slot " + Num(slot) + " of " + Printable(dataName) +
                                   " is named by more than one entry";
                        });
                    else if (LoadU32(slots.data() + i * slotSize) == kSlotLive &&
                             !(seen[i >> 6].load(std::memory_order_relaxed) & bit))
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
