// The runtime behind the dt_* calls. A task is an entry of a process-wide table; the caller's task
// record names the entry and its generation, so a stale or foreign record is refused, never followed.
// An open database keeps its dictionary's descriptor (which carries the advisory locks) and a
// read-only mapping of every data and key file, checked in full when it is opened.
#include "platform/rdm/format.h"
#include "platform/rdm/observer.h"
#include "platform/rdm/rdm.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace rdm;
using namespace rdm::format;

namespace {

// Written into the first four bytes of every task record that OpenTask fills; FindTask refuses any
// record without it before it reads the index or generation.
constexpr std::uint32_t kTaskMagic = 0x4B545A54;  // "TZTK"
// The largest dictionary file OpenDatabase reads whole into memory, 16 MiB (16 << 20 = 16777216
// bytes); a larger one is refused as S_BADFILE.
constexpr off_t kMaxDictionarySize = 16 << 20;
// How many key entries ahead of the current one PositionOnKey looks for the record to prefetch.
constexpr std::uint64_t kPrefetchAhead = 8;
// At most this much of a slot is prefetched, in 64-byte steps, so at most 8 prefetches per key
// step.
constexpr std::uint32_t kPrefetchBytes = 512;

// Owns one mmap region and unmaps it on destruction. The move constructor nulls the source so that
// a region is unmapped once even when the vector holding it reallocates; data() is the mapped
// address itself, so pointers taken from it stay valid across such moves.
class Mapping {
public:
    Mapping() = default;
    Mapping(void* addr, std::size_t size) : addr_(addr), size_(size) {}
    Mapping(Mapping&& other) noexcept : addr_(other.addr_), size_(other.size_) { other.addr_ = nullptr; }
    Mapping& operator=(Mapping&&) = delete;
    ~Mapping()
    {
        if (addr_)
            ::munmap(addr_, size_);
    }
    const unsigned char* data() const { return static_cast<const unsigned char*>(addr_); }

private:
    void* addr_ = nullptr;
    std::size_t size_ = 0;
};

// One record type's data file as mapped: `count` slots of `slotSize` bytes each (the 4-byte status
// word plus `size` record bytes), starting right after the 64-byte header.
struct RecordState {
    const unsigned char* slots = nullptr;  // first slot, after the header
    std::uint64_t count = 0;
    std::uint32_t slotSize = 0;
    std::uint32_t size = 0;
};

// One key field's key file as mapped: each entry is `keySize` key bytes followed by a 4-byte slot
// number in the data file of record index `record`. `pos` is this field's own walk position, kept
// between dt_keyfrst and dt_keynext.
struct KeyState {
    const unsigned char* entries = nullptr;  // null: the field is no key
    std::uint64_t count = 0;
    std::uint32_t entrySize = 0;
    std::uint32_t keySize = 0;
    std::uint32_t record = 0;
    bool positioned = false;
    std::uint64_t pos = 0;  // == count: past the last entry
};

// Destroying a Database closes the dictionary descriptor and unmaps every file, so an OpenDatabase
// that fails part way just lets its unique_ptr go.
struct Database {
    ~Database()
    {
        if (lockFd >= 0)
            ::close(lockFd);  // also drops every advisory lock of this open
    }

    char mode = 's';
    int lockFd = -1;
    bool writable = false;
    Dictionary dict;
    std::vector<Mapping> maps;
    std::vector<RecordState> records;
    std::vector<KeyState> keys;  // per field
    // Indexed as LockIndex gives: record index for record types, records.size() + set index for
    // set types.
    std::vector<char> locks;     // per record type, then per set type: 0, 'r' or 'w'
    // Record index of the current record, -1 until a walk or key step has positioned on one;
    // currentSlot is its slot in that record's data file.
    int currentRecord = -1;
    std::uint64_t currentSlot = 0;
    // Last field number FindKey resolved and the index it found, so a key walk does not search the
    // dictionary on every step.
    long cachedField = -1;
    int cachedKey = -1;
};

struct Task {
    std::uint32_t generation = 0;
    std::string ctbPath, tafPath, userId, lockManager;
    int lockComm = 0;
    RdmErrorCallback callback = nullptr;
    char mode = 's';
    std::vector<std::unique_ptr<Database>> dbs;
};

// Slots may be null after CloseTask; OpenTask reuses the first null slot.
std::vector<std::unique_ptr<Task>> g_tasks;
std::uint32_t g_generation = 0;
CallObserver* g_observer = nullptr;

// Resolves a task record to its Task only when the magic matches, the index names a live slot and
// the generation stored there equals the record's. A record whose slot was closed and reused by a
// newer task has an older generation and is refused.
[[gnu::always_inline]] inline Task* FindTask(const DB_TASK* record)
{
    if (!record || LoadU32(record->bytes) != kTaskMagic)
        return nullptr;
    std::uint32_t index = LoadU32(record->bytes + 4);
    if (index >= g_tasks.size() || !g_tasks[index])
        return nullptr;
    Task* task = g_tasks[index].get();
    return task->generation == LoadU32(record->bytes + 8) ? task : nullptr;
}

// Failures go to the task's callback; the end of a key and "try again" are answers, not failures.
// Kept out of line: the walking calls stay small.
[[gnu::cold, gnu::noinline]] int Fail(Task* task, int status, const std::string& what)
{
    // The message is built as a temporary, so the text pointer is valid only during the callback.
    // Without a Task (S_BADTASK) there is no callback to tell.
    if (task && task->callback && status != S_NOTFOUND && status != S_UNAVAIL)
        task->callback(status, (std::string(StatusName(status)) + ": " + what).c_str());
    return status;
}

[[gnu::cold, gnu::noinline]] int Fail(Task* task, int status, const char* what)
{
    return Fail(task, status, std::string(what));
}

[[gnu::cold, gnu::noinline]] int Fail(Task* task, int status, const char* what, long number)
{
    // Example: Fail(task, S_BADTYPE, "record type", 10042) reports "S_BADTYPE: record type 10042".
    return Fail(task, status, std::string(what) + " " + std::to_string(number));
}

[[gnu::always_inline]] inline Database* FindDb(Task* task, int dbn)
{
    // Numbers are positions in task->dbs, so after dt_iclose the same number can name a different
    // database.
    if (dbn < 0 || static_cast<std::size_t>(dbn) >= task->dbs.size())
        return nullptr;
    return task->dbs[dbn].get();
}

// 0 on success, else errno. Open file description locks: each open of a database, also within one
// process, is a user of its own.
int SetLock(int fd, std::int64_t byte, short type)
{
    // One byte at `byte` is locked; a conflicting lock held by another open description makes
    // fcntl fail at once instead of waiting.
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : errno;
}

int LockFailure(int err)
{
    // A lock held by another user is "try again" (S_UNAVAIL). EBADF, which a write lock on a
    // descriptor opened read-only gives, becomes S_NOACCESS.
    if (err == EAGAIN || err == EACCES)
        return S_UNAVAIL;
    return err == EBADF ? S_NOACCESS : S_IOERROR;
}

bool ReadAll(int fd, std::vector<unsigned char>* out, off_t size)
{
    out->resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < out->size()) {
        // Reads by offset, so the descriptor's file position is not used; an interrupted read is
        // retried, and an early end of file (n == 0) counts as failure.
        ssize_t n = ::pread(fd, out->data() + done, out->size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Maps one data or key file and checks it against the dictionary: kind, item, entry size, size,
// checksums.
int MapFile(Task* task, Database* db, const std::string& path, FileKind kind, std::int32_t item,
            std::uint32_t entrySize, Header* header)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Fail(task, S_NOFILE, path);
    struct stat st {};
    // A file smaller than the header cannot be decoded, and a size of zero could not be mapped.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(kHeaderSize)) {
        ::close(fd);
        return Fail(task, S_BADFILE, path);
    }
    void* addr = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (addr == MAP_FAILED)
        return Fail(task, S_IOERROR, path);
    // Kept in db->maps before the checks, so a file that fails them is still unmapped when the
    // Database is destroyed.
    db->maps.emplace_back(addr, static_cast<std::size_t>(st.st_size));
    const unsigned char* data = db->maps.back().data();
    Header h;
    // Counts above 0xFFFFFFFF are refused; key entries address slots with 4-byte numbers.
    if (DecodeHeader(data, static_cast<std::size_t>(st.st_size), kind, &h) != S_OKAY || h.item != item ||
        h.entrySize != entrySize || h.count > 0xFFFFFFFFull || CheckBody(data, h) != S_OKAY)
        return Fail(task, S_BADFILE, path);
    *header = h;
    return S_OKAY;
}

int OpenDatabase(Task* task, const char* name, char mode)
{
    if (!name || !*name)
        return Fail(task, S_BADPARAM, "no database name");
    std::string base = name;
    std::string dictPath = base + ".dbd";
    std::size_t slash = base.rfind('/');
    // The data and key files are named relative to the dictionary's folder. Examples: "/tmp/x/db"
    // gives "/tmp/x", "db" gives ".", "/db" gives "/".
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : base.substr(0, slash);

    auto db = std::make_unique<Database>();
    db->mode = mode;
    // Opened read-write when possible because a write lock on the descriptor needs write access;
    // on a read-only file or file system it falls back to read-only, which is enough for shared
    // reading.
    db->lockFd = ::open(dictPath.c_str(), O_RDWR | O_CLOEXEC);
    db->writable = db->lockFd >= 0;
    if (db->lockFd < 0 && (errno == EACCES || errno == EROFS))
        db->lockFd = ::open(dictPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (db->lockFd < 0)
        return Fail(task, S_NOFILE, dictPath);

    // The open lock comes first, so that nothing of a database held exclusively is read.
    if (mode != 's' && !db->writable)
        return Fail(task, S_NOACCESS, dictPath);
    // Shared opens take a read lock on the open byte, "x" and "o" a write lock; any exclusive
    // holder makes the other side fail with S_UNAVAIL.
    if (int err = SetLock(db->lockFd, kOpenLockByte, mode == 's' ? F_RDLCK : F_WRLCK))
        return Fail(task, LockFailure(err), dictPath);

    struct stat st {};
    // fstat on the already locked descriptor, so the size read is that of the file held.
    if (::fstat(db->lockFd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxDictionarySize)
        return Fail(task, S_BADFILE, dictPath);
    std::vector<unsigned char> image;
    if (!ReadAll(db->lockFd, &image, st.st_size))
        return Fail(task, S_IOERROR, dictPath);
    if (ParseDictionary(image.data(), image.size(), &db->dict) != S_OKAY)
        return Fail(task, S_BADFILE, dictPath);

    const Dictionary& dict = db->dict;
    db->maps.reserve(dict.files.size());
    db->records.resize(dict.records.size());
    db->keys.resize(dict.fields.size());
    db->locks.assign(dict.records.size() + dict.sets.size(), 0);
    // Each record type's data file must carry that record type as its item and slots of 4 + record
    // size bytes; any failing file aborts the whole open.
    for (std::size_t r = 0; r < dict.records.size(); ++r) {
        const RecordEntry& rec = dict.records[r];
        Header h;
        std::string path = folder + "/" + dict.files[rec.dataFile].name;
        if (int s = MapFile(task, db.get(), path, FileKind::Data, rec.type, kSlotHeaderSize + rec.size, &h))
            return s;
        RecordState& state = db->records[r];
        state.slots = db->maps.back().data() + kHeaderSize;
        state.count = h.count;
        state.slotSize = h.entrySize;
        state.size = rec.size;
    }
    // Fields without a key keep a null entries pointer, which FindKey treats as no key field. A
    // key file's item is the field number and its entries are field size + 4 bytes.
    for (std::size_t f = 0; f < dict.fields.size(); ++f) {
        const FieldEntry& field = dict.fields[f];
        if (field.key == KeyKind::None)
            continue;
        Header h;
        std::string path = folder + "/" + dict.files[field.keyFile].name;
        if (int s = MapFile(task, db.get(), path, FileKind::Key, field.number, field.size + kKeyAddressSize, &h))
            return s;
        KeyState& key = db->keys[f];
        key.entries = db->maps.back().data() + kHeaderSize;
        key.count = h.count;
        key.entrySize = h.entrySize;
        key.keySize = field.size;
        key.record = field.record;
    }
    // Only a fully checked database joins the task, as the next database number.
    task->dbs.push_back(std::move(db));
    return S_OKAY;
}

bool ParseMode(const char* mode, char* out)
{
    // The mode must be exactly one of the letters "s", "x" or "o"; "sx" or "" is refused.
    if (!mode || (mode[0] != 's' && mode[0] != 'x' && mode[0] != 'o') || mode[1] != '\0')
        return false;
    *out = mode[0];
    return true;
}

int LockIndex(const Database* db, std::int32_t item)
{
    // Numbers from kFirstSetType on are looked up as sets, all others as records; unknown items
    // give -1.
    if (item >= kFirstSetType) {
        int s = db->dict.SetIndex(item);
        return s < 0 ? -1 : static_cast<int>(db->dict.records.size()) + s;
    }
    return db->dict.RecordIndex(item);
}

int LockItems(Task* task, Database* db, int count, const lock_request* requests)
{
    if (count < 0 || (count > 0 && !requests))
        return Fail(task, S_BADPARAM, "lock request list");
    // What each item should end up as; a write request wins over a read request of the same item.
    std::vector<std::pair<int, char>> wanted;
    // The whole list is validated before any lock is touched, so a bad type or item changes
    // nothing. Duplicates merge: "r" then "w" on one item becomes a single "w".
    for (int i = 0; i < count; ++i) {
        std::int32_t item = requests[i].item;
        char type = requests[i].type;
        if (type != 'r' && type != 'w')
            return Fail(task, S_BADPARAM, "lock type");
        int index = LockIndex(db, item);
        if (index < 0)
            return Fail(task, S_BADTYPE, "lock item", item);
        auto it = std::find_if(wanted.begin(), wanted.end(), [&](auto& w) { return w.first == index; });
        if (it == wanted.end())
            wanted.emplace_back(index, type);
        else if (type == 'w')
            it->second = 'w';
    }

    struct Change {
        int index;
        char from;
        char to;
    };
    std::vector<Change> changes;
    for (auto [index, type] : wanted) {
        char held = db->locks[index];
        // A held write lock already covers a read request, and an equal lock needs no change; a
        // requested read never downgrades a held write.
        if (held == 'w' || held == type)
            continue;
        changes.push_back({index, held, type});
    }

    auto itemOf = [db](int index) {
        std::size_t records = db->dict.records.size();
        return static_cast<std::size_t>(index) < records ? db->dict.records[index].type
                                                         : db->dict.sets[index - records].type;
    };
    // Only a shared open has other users to agree with.
    if (db->mode == 's') {
        for (std::size_t i = 0; i < changes.size(); ++i) {
            const Change& c = changes[i];
            // A write lock on a read-only descriptor is answered as EBADF without asking the
            // system, which LockFailure turns into S_NOACCESS.
            int err = c.to == 'w' && !db->writable
                          ? EBADF
                          : SetLock(db->lockFd, LockByteOf(itemOf(c.index)), c.to == 'w' ? F_WRLCK : F_RDLCK);
            // Example: read held on 10001, request write on 10001 and read on 20000; if 20000
            // fails, 10001 is set back to a read lock, and items that were unlocked are unlocked
            // again.
            if (err) {
                // All or nothing: what this call took is given back (an upgrade returns to read).
                for (std::size_t j = 0; j < i; ++j)
                    SetLock(db->lockFd, LockByteOf(itemOf(changes[j].index)),
                            changes[j].from == 'r' ? F_RDLCK : F_UNLCK);
                return Fail(task, LockFailure(err), "lock item", itemOf(c.index));
            }
        }
    }
    // The bookkeeping is updated in every mode, so in "x" and "o" opens dt_recfree and dt_setfree
    // still see which items this task locked.
    for (const Change& c : changes)
        db->locks[c.index] = c.to;
    return S_OKAY;
}

int FreeItem(Task* task, Database* db, int type, bool isSet)
{
    // A set free of a number below kFirstSetType is refused outright rather than looked up as a
    // record.
    int index = isSet ? (type >= kFirstSetType ? LockIndex(db, type) : -1) : db->dict.RecordIndex(type);
    if (index < 0)
        return Fail(task, S_BADTYPE, isSet ? "set type" : "record type", type);
    if (db->locks[index] == 0)
        return Fail(task, S_NOTLOCKED, "free of", type);
    // The byte is found from the type passed, which is the same type itemOf gave when the lock was
    // taken; the unlock result is not checked.
    if (db->mode == 's')
        SetLock(db->lockFd, LockByteOf(type), F_UNLCK);
    db->locks[index] = 0;
    return S_OKAY;
}

[[gnu::always_inline]] inline bool Readable(const Database* db, std::uint32_t record)
{
    // In "x" and "o" opens the open lock already keeps other users out, so record types can be
    // read without item locks.
    return db->mode != 's' || db->locks[record] != 0;
}

[[gnu::always_inline]] inline KeyState* FindKey(Database* db, long field)
{
    if (field != db->cachedField) {
        // Field numbers are checked to fit int32 before the lookup; only successful lookups are
        // cached, so an unknown field is searched again each time.
        int index = field < 0 || field > 0x7FFFFFFF ? -1 : db->dict.FieldIndex(static_cast<std::int32_t>(field));
        if (index < 0 || !db->keys[index].entries)
            return nullptr;
        db->cachedField = field;
        db->cachedKey = index;
    }
    return &db->keys[db->cachedKey];
}

std::uint32_t SlotStatus(const RecordState& rec, std::uint64_t slot)
{
    return LoadU32(rec.slots + slot * rec.slotSize);
}

[[gnu::always_inline]] inline int PositionOnKey(Task* task, Database* db, KeyState* key)
{
    const unsigned char* entry = key->entries + key->pos * key->entrySize;
    // The slot number follows the key bytes in each entry.
    std::uint32_t slot = LoadU32(entry + key->keySize);
    const RecordState& rec = db->records[key->record];
    // Whether the slot is live is seen by the read, which touches the record anyway.
    if (slot >= rec.count)
        return Fail(task, S_BADFILE, "key entry points beyond the data");
    db->currentRecord = static_cast<int>(key->record);
    db->currentSlot = slot;
    // Records lie in the data file in an order of their own: ask for the one a few keys ahead now,
    // so that a walk does not wait for each record in turn.
    if (key->pos + kPrefetchAhead < key->count) {
        // Example: with key->pos 10 and count 30, entry 18's slot is prefetched; with count 18
        // nothing is, since 10 + 8 is not below 18.
        std::uint32_t ahead = LoadU32(entry + kPrefetchAhead * key->entrySize + key->keySize);
        if (ahead < rec.count) {
            const unsigned char* p = rec.slots + std::uint64_t(ahead) * rec.slotSize;
            // Example: a slot of 100 bytes is prefetched at offsets 0 and 64; a slot of 2000 bytes
            // at 0, 64, ..., 448, stopping at kPrefetchBytes.
            for (std::uint32_t line = 0; line < rec.slotSize && line < kPrefetchBytes; line += 64)
                __builtin_prefetch(p + line);
        }
    }
    return S_OKAY;
}

[[gnu::always_inline]] inline int KeyStep(Task* task, Database* db, long field, bool first)
{
    KeyState* key = FindKey(db, field);
    if (!key)
        return Fail(task, S_BADTYPE, "key field", field);
    if (!Readable(db, key->record))
        return Fail(task, S_NOTLOCKED, "key field", field);
    // dt_keynext on a field not yet walked starts at its first entry. Once pos reaches count it
    // stays there, so every further dt_keynext keeps answering S_NOTFOUND until dt_keyfrst starts
    // over.
    if (first || !key->positioned) {
        key->positioned = true;
        key->pos = 0;
    } else if (key->pos < key->count) {
        ++key->pos;
    }
    if (key->pos >= key->count)
        return S_NOTFOUND;
    return PositionOnKey(task, db, key);
}

// The first live slot of a record type from `slot` on.
int SeekLive(Task* task, Database* db, std::uint32_t record, std::uint64_t slot)
{
    const RecordState& rec = db->records[record];
    // Free slots are skipped; any status word other than free or live stops the walk as a bad
    // file. S_NOTFOUND leaves the current record where it was.
    for (; slot < rec.count; ++slot) {
        std::uint32_t status = SlotStatus(rec, slot);
        if (status == kSlotLive) {
            db->currentRecord = static_cast<int>(record);
            db->currentSlot = slot;
            return S_OKAY;
        }
        if (status != kSlotFree)
            return Fail(task, S_BADFILE, "slot status of record type", db->dict.records[record].type);
    }
    return S_NOTFOUND;
}

// --- the calls, then their observed entry points ---

int OpenTask(DB_TASK* record)
{
    // A record that already names a live task is refused, so it cannot be overwritten and that
    // task lost.
    if (!record || FindTask(record))
        return S_BADPARAM;
    std::size_t index = 0;
    while (index < g_tasks.size() && g_tasks[index])
        ++index;
    if (index == g_tasks.size())
        g_tasks.emplace_back();
    g_tasks[index] = std::make_unique<Task>();
    // Generation 0 is skipped on wraparound, so a live task never has generation 0.
    if (++g_generation == 0)
        ++g_generation;
    g_tasks[index]->generation = g_generation;
    StoreU32(record->bytes, kTaskMagic);
    StoreU32(record->bytes + 4, static_cast<std::uint32_t>(index));
    StoreU32(record->bytes + 8, g_generation);
    return S_OKAY;
}

int SetText(DB_TASK* record, const char* text, std::string Task::*member)
{
    Task* task = FindTask(record);
    if (!task)
        return S_BADTASK;
    if (!text)
        return Fail(task, S_BADPARAM, "no text");
    // Sets the Task string the member pointer names, so one function serves dt_ctbpath, dt_dbtaf,
    // dt_dbuserid and dt_lockmgr.
    task->*member = text;
    return S_OKAY;
}

int CloseTask(DB_TASK* record)
{
    Task* task = FindTask(record);
    if (!task)
        return S_BADTASK;
    // Destroying the Task closes all its databases, releasing their advisory locks and mappings;
    // the slot becomes free for OpenTask.
    g_tasks[LoadU32(record->bytes + 4)].reset();
    // A zeroed record no longer carries the magic, so any later use answers S_BADTASK.
    std::memset(record->bytes, 0, sizeof record->bytes);
    return S_OKAY;
}

template <class F>
[[gnu::always_inline]] inline int WithDb(DB_TASK* record, int dbn, F f)
{
    // The task is resolved before the database, so a bad record is S_BADTASK even with a bad
    // number.
    Task* task = FindTask(record);
    if (!task)
        return S_BADTASK;
    Database* db = FindDb(task, dbn);
    if (!db)
        return Fail(task, S_BADDB, "database number", dbn);
    return f(task, db);
}

void Notify(Call call, const DB_TASK* task, int status, int dbn = -1, long arg = 0, const char* text = nullptr,
            const char* mode = nullptr, const lock_request* requests = nullptr, int count = 0)
{
    CallRecord r;
    r.call = call;
    r.task = task;
    r.dbn = dbn;
    r.arg = arg;
    if (text)
        r.text = text;
    if (mode)
        r.mode = mode;
    if (requests && count > 0)
        r.requests.assign(requests, requests + count);
    r.status = status;
    // Called only when g_observer is set; the record copies every string and request, so the
    // observer may keep it after the call.
    g_observer->OnCall(r);
}

}  // namespace

int dt_opentask(DB_TASK* task)
{
    int s = OpenTask(task);
    if (g_observer)
        Notify(Call::OpenTask, task, s);
    return s;
}

int RdmSetErrorCallback(RdmErrorCallback callback, DB_TASK* record)
{
    Task* task = FindTask(record);
    int s = task ? S_OKAY : S_BADTASK;
    if (task)
        task->callback = callback;
    if (g_observer)
        Notify(Call::SetErrorCallback, record, s);
    return s;
}

int dt_ctbpath(const char* path, DB_TASK* task)
{
    int s = SetText(task, path, &Task::ctbPath);
    if (g_observer)
        Notify(Call::CtbPath, task, s, -1, 0, path);
    return s;
}

int dt_dbtaf(const char* path, DB_TASK* task)
{
    int s = SetText(task, path, &Task::tafPath);
    if (g_observer)
        Notify(Call::DbTaf, task, s, -1, 0, path);
    return s;
}

int dt_dbuserid(const char* userId, DB_TASK* task)
{
    int s = SetText(task, userId, &Task::userId);
    if (g_observer)
        Notify(Call::DbUserId, task, s, -1, 0, userId);
    return s;
}

int dt_lockmgr(const char* name, DB_TASK* task)
{
    int s = SetText(task, name, &Task::lockManager);
    if (g_observer)
        Notify(Call::LockMgr, task, s, -1, 0, name);
    return s;
}

int dt_lockcomm(int kind, DB_TASK* record)
{
    Task* task = FindTask(record);
    int s = S_BADTASK;
    if (task) {
        // Only kLockCommInternal (3) and kLockCommTcp (6) are accepted; the kind is stored and
        // otherwise unused by the calls shown.
        s = kind == kLockCommInternal || kind == kLockCommTcp ? S_OKAY
                                                              : Fail(task, S_BADPARAM, "lock communication kind");
        if (s == S_OKAY)
            task->lockComm = kind;
    }
    if (g_observer)
        Notify(Call::LockComm, record, s, -1, kind);
    return s;
}

int dt_closetask(DB_TASK* task)
{
    int s = CloseTask(task);
    if (g_observer)
        Notify(Call::CloseTask, task, s);
    return s;
}

int dt_close(DB_TASK* record)
{
    Task* task = FindTask(record);
    // All databases go at once, closing their descriptors and unmapping their files; the task
    // itself stays usable.
    if (task)
        task->dbs.clear();
    int s = task ? S_OKAY : S_BADTASK;
    if (g_observer)
        Notify(Call::Close, record, s);
    return s;
}

int dt_open(const char* name, const char* mode, DB_TASK* record)
{
    Task* task = FindTask(record);
    int s = S_BADTASK;
    char m = 's';
    if (task) {
        // Checked in this order: open databases first, then the mode, then the open itself. The
        // task's mode changes only when the open succeeds.
        if (!task->dbs.empty())
            s = Fail(task, S_DBOPEN, "dt_open with databases open");
        else if (!ParseMode(mode, &m))
            s = Fail(task, S_BADPARAM, "open mode");
        else if ((s = OpenDatabase(task, name, m)) == S_OKAY)
            task->mode = m;
    }
    if (g_observer)
        Notify(Call::Open, record, s, -1, 0, name, mode);
    return s;
}

int dt_iopen(const char* name, DB_TASK* record)
{
    Task* task = FindTask(record);
    // No mode argument: the task's stored mode is used, 's' if dt_open has not succeeded yet.
    int s = task ? OpenDatabase(task, name, task->mode) : S_BADTASK;
    if (g_observer)
        Notify(Call::IOpen, record, s, -1, 0, name);
    return s;
}

int dt_iclose(DB_TASK* record, int dbn)
{
    int s = WithDb(record, dbn, [dbn](Task* task, Database*) {
        // Later databases move down one number each.
        task->dbs.erase(task->dbs.begin() + dbn);
        return S_OKAY;
    });
    if (g_observer)
        Notify(Call::IClose, record, s, dbn);
    return s;
}

int dt_lock(int count, lock_request* requests, DB_TASK* record, int dbn)
{
    // The observer's arg is the request count here.
    int s = WithDb(record, dbn, [&](Task* task, Database* db) { return LockItems(task, db, count, requests); });
    if (g_observer)
        Notify(Call::Lock, record, s, dbn, count, nullptr, nullptr, requests, count);
    return s;
}

int dt_recfree(int recordType, DB_TASK* record, int dbn)
{
    int s = WithDb(record, dbn, [&](Task* task, Database* db) { return FreeItem(task, db, recordType, false); });
    if (g_observer)
        Notify(Call::RecFree, record, s, dbn, recordType);
    return s;
}

int dt_setfree(int setType, DB_TASK* record, int dbn)
{
    int s = WithDb(record, dbn, [&](Task* task, Database* db) { return FreeItem(task, db, setType, true); });
    if (g_observer)
        Notify(Call::SetFree, record, s, dbn, setType);
    return s;
}

int dt_keyfrst(long field, DB_TASK* record, int dbn)
{
    int s = WithDb(record, dbn, [&](Task* task, Database* db) { return KeyStep(task, db, field, true); });
    if (g_observer)
        Notify(Call::KeyFrst, record, s, dbn, field);
    return s;
}

int dt_keynext(long field, DB_TASK* record, int dbn)
{
    int s = WithDb(record, dbn, [&](Task* task, Database* db) { return KeyStep(task, db, field, false); });
    if (g_observer)
        Notify(Call::KeyNext, record, s, dbn, field);
    return s;
}

int dt_recfrst(int recordType, DB_TASK* record, int dbn)
{
    int s = WithDb(record, dbn, [&](Task* task, Database* db) {
        int r = db->dict.RecordIndex(recordType);
        if (r < 0)
            return Fail(task, S_BADTYPE, "record type", recordType);
        if (!Readable(db, static_cast<std::uint32_t>(r)))
            return Fail(task, S_NOTLOCKED, "record type", recordType);
        return SeekLive(task, db, static_cast<std::uint32_t>(r), 0);
    });
    if (g_observer)
        Notify(Call::RecFrst, record, s, dbn, recordType);
    return s;
}

int dt_recnext(DB_TASK* record, int dbn)
{
    int s = WithDb(record, dbn, [&](Task* task, Database* db) {
        if (db->currentRecord < 0)
            return Fail(task, S_NOCR, "dt_recnext");
        auto r = static_cast<std::uint32_t>(db->currentRecord);
        if (!Readable(db, r))
            return Fail(task, S_NOTLOCKED, "record type", db->dict.records[r].type);
        // Continues in slot order of the current record's data file from the slot after the
        // current one, whether that record was reached by dt_recfrst or by a key step.
        return SeekLive(task, db, r, db->currentSlot + 1);
    });
    if (g_observer)
        Notify(Call::RecNext, record, s, dbn);
    return s;
}

int dt_recread(void* buffer, DB_TASK* record, int dbn)
{
    int s = WithDb(record, dbn, [&](Task* task, Database* db) {
        if (db->currentRecord < 0)
            return Fail(task, S_NOCR, "dt_recread");
        if (!buffer)
            return Fail(task, S_BADPARAM, "no buffer");
        const RecordState& rec = db->records[db->currentRecord];
        if (!Readable(db, static_cast<std::uint32_t>(db->currentRecord)))
            return Fail(task, S_NOTLOCKED, "record type", db->dict.records[db->currentRecord].type);
        const unsigned char* slot = rec.slots + db->currentSlot * rec.slotSize;
        // Key steps only check that the slot exists, so this is where a key pointing at a free
        // slot is caught.
        if (LoadU32(slot) != kSlotLive)
            return Fail(task, S_BADFILE, "key entry points at no live record");
        // Copies the record size from the dictionary, not the slot size: the status word is left
        // out.
        std::memcpy(buffer, slot + kSlotHeaderSize, rec.size);
        return static_cast<int>(S_OKAY);
    });
    if (g_observer)
        Notify(Call::RecRead, record, s, dbn);
    return s;
}

namespace rdm {

const char* StatusName(int status)
{
    switch (status) {
        case S_OKAY:
            return "S_OKAY";
        case S_NOTFOUND:
            return "S_NOTFOUND";
        case S_NOCR:
            return "S_NOCR";
        case S_BADTASK:
            return "S_BADTASK";
        case S_BADDB:
            return "S_BADDB";
        case S_UNAVAIL:
            return "S_UNAVAIL";
        case S_DBOPEN:
            return "S_DBOPEN";
        case S_BADTYPE:
            return "S_BADTYPE";
        case S_BADPARAM:
            return "S_BADPARAM";
        case S_NOTLOCKED:
            return "S_NOTLOCKED";
        case S_NOFILE:
            return "S_NOFILE";
        case S_BADFILE:
            return "S_BADFILE";
        case S_NOACCESS:
            return "S_NOACCESS";
        case S_IOERROR:
            return "S_IOERROR";
        case S_DUPLICATE:
            return "S_DUPLICATE";
    }
    // Statuses not listed, including any negative or new ones, get this text.
    return "unknown status";
}

const char* CallName(Call call)
{
    static const char* const names[] = {
        "dt_opentask", "RdmSetErrorCallback", "dt_ctbpath",   "dt_dbtaf",   "dt_dbuserid",
        "dt_lockcomm", "dt_lockmgr",          "dt_closetask", "dt_close",   "dt_open",
        "dt_iopen",    "dt_iclose",           "dt_lock",      "dt_recfree", "dt_setfree",
        "dt_keyfrst",  "dt_keynext",          "dt_recfrst",   "dt_recnext", "dt_recread",
    };
    // Indexed by the enumerator's value, so this list must stay in the order of enum Call.
    return names[static_cast<int>(call)];
}

// Observers nest: each scope remembers the one it replaced and puts it back on destruction, so
// scopes must end in reverse order of their start.
ScopedCallObserver::ScopedCallObserver(CallObserver* observer) : previous_(g_observer)
{
    g_observer = observer;
}

ScopedCallObserver::~ScopedCallObserver()
{
    g_observer = previous_;
}

int CallLog::Count(Call call) const
{
    int n = 0;
    // A bool adds 0 or 1, so n counts the records of this call.
    for (const CallRecord& r : calls)
        n += r.call == call;
    return n;
}

}  // namespace rdm
