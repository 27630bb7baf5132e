#include "checker/body_reader.h"

#include "checker/crc32.h"

#include <zlib.h>

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace checker {

namespace {

// A piece small enough to stay in a core's cache between its reading, its checksum and its check.
constexpr std::uint64_t kPieceTarget = std::uint64_t(1) << 20;
constexpr std::size_t kResultsPerWorker = 4;

// The caller checks pieces too: one worker fewer than the CPUs the process may use, none on a
// single CPU, where threads would only take turns.
unsigned Workers()
{
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 0;
    int cpus = CPU_COUNT(&set);
    return static_cast<unsigned>(std::clamp(cpus - 1, 0, static_cast<int>(BodyReader::kMostWorkers) - 1));
}

// The checksum of two adjacent byte runs from the checksums of each (format::Crc32 is zlib's CRC-32).
std::uint32_t CrcJoin(std::uint32_t first, std::uint32_t second, std::size_t secondLength)
{
    return static_cast<std::uint32_t>(crc32_combine(first, second, static_cast<z_off_t>(secondLength)));
}

std::uint64_t FileSize(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

}  // namespace

BodyReader::BodyReader(int fd, std::uint64_t offset, std::uint64_t count, std::uint32_t entrySize,
                       std::function<void(Piece&)> check)
    : fd_(fd),
      offset_(offset),
      fileSize_(FileSize(fd)),
      entrySize_(entrySize),
      perPiece_(std::max<std::uint64_t>(1, kPieceTarget / entrySize)),
      count_(count),
      pieces_((count + perPiece_ - 1) / perPiece_),
      check_(std::move(check))
{
    if (pieces_ == 0)
        return;
    unsigned workers = static_cast<unsigned>(std::min<std::uint64_t>(Workers(), pieces_));
    results_.resize(std::max(1u, workers) * kResultsPerWorker);
    threads_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) {
        {
            std::lock_guard lock(mutex_);
            ++running_;
        }
        try {
            threads_.emplace_back(&BodyReader::Work, this, i);
        } catch (const std::exception&) {
            // No more threads to be had: those started, or the caller alone, read the rest.
            std::lock_guard lock(mutex_);
            --running_;
            break;
        }
    }
}

BodyReader::~BodyReader()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    space_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void BodyReader::Work(unsigned worker)
{
    Buffer buffer;
    try {
        buffer.bytes.resize(static_cast<std::size_t>(std::min(perPiece_, count_) * entrySize_));
    } catch (const std::bad_alloc&) {
        // Without its buffer this worker takes no piece; the others, or the caller, read them.
        std::lock_guard lock(mutex_);
        --running_;
        ready_.notify_all();
        return;
    }
    for (;;) {
        const std::uint64_t i = claimed_.fetch_add(1);
        if (i >= pieces_ || i > failedPiece_)
            break;
        Result& result = results_[i % results_.size()];
        {
            std::unique_lock lock(mutex_);
            space_.wait(lock, [&] { return stop_ || i < released_ + results_.size(); });
            if (stop_)
                break;
        }
        Fill(i, buffer, result, worker);
        {
            std::lock_guard lock(mutex_);
            result.index = i;
            result.ready = true;
        }
        ready_.notify_all();
    }
    {
        std::lock_guard lock(mutex_);
        --running_;
    }
    ready_.notify_all();
}

void BodyReader::Fill(std::uint64_t i, Buffer& buffer, Result& result, unsigned worker)
{
    const std::uint64_t first = i * perPiece_;
    const std::size_t want = static_cast<std::size_t>(std::min(perPiece_, count_ - first) * entrySize_);
    const std::uint64_t at = offset_ + first * entrySize_;
    Piece& piece = result.piece;
    piece.errors = piece.live = piece.free = 0;
    piece.texts.clear();
    result.thrown = nullptr;
    result.got = 0;
    result.error = 0;
    try {
        if (buffer.bytes.empty())
            buffer.bytes.resize(static_cast<std::size_t>(std::min(perPiece_, count_) * entrySize_));
        // A piece within a hole of a sparse file holds zeros: it is not read, and its checksum is
        // known, so that a file costs what it holds rather than the size it claims.
        off_t data = at + want <= fileSize_ ? ::lseek(fd_, static_cast<off_t>(at), SEEK_DATA) : -1;
        piece.zero = at + want <= fileSize_ &&
                     ((data < 0 && errno == ENXIO) || (data >= 0 && static_cast<std::uint64_t>(data) >= at + want));
        if (piece.zero) {
            if (!buffer.zero)
                std::memset(buffer.bytes.data(), 0, buffer.bytes.size());
            buffer.zero = true;
            result.got = want;
            result.crc = ZeroCrc(buffer.bytes.data(), want);
        } else {
            buffer.zero = false;
            while (result.got < want) {
                ssize_t n = ::pread(fd_, buffer.bytes.data() + result.got, want - result.got,
                                    static_cast<off_t>(at + result.got));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    result.error = errno;
                if (n <= 0)
                    break;
                result.got += static_cast<std::size_t>(n);
            }
            if (result.got == want)
                result.crc = Crc32(buffer.bytes.data(), want);
        }
        if (result.got == want) {
            piece.data = buffer.bytes.data();
            piece.size = want;
            piece.first = first;
            piece.worker = worker;
            check_(piece);
            piece.data = nullptr;
            piece.head.assign(buffer.bytes.data(), buffer.bytes.data() + entrySize_);
            piece.tail.assign(buffer.bytes.data() + want - entrySize_, buffer.bytes.data() + want);
            return;
        }
    } catch (...) {
        result.thrown = std::current_exception();
        return;
    }
    // Pieces before this one still count; those after it are not needed.
    std::uint64_t known = failedPiece_;
    while (i < known && !failedPiece_.compare_exchange_weak(known, i)) {
    }
}

std::uint32_t BodyReader::ZeroCrc(const unsigned char* zeros, std::size_t size)
{
    // Every piece but the last has the same size: its checksum is taken once.
    const bool whole = size == perPiece_ * entrySize_;
    if (whole && zeroCrcKnown_)
        return zeroCrc_;
    std::uint32_t crc = Crc32(zeros, size);
    if (whole) {
        zeroCrc_ = crc;
        zeroCrcKnown_ = true;
    }
    return crc;
}

bool BodyReader::Next(const Piece** piece)
{
    if (holding_) {
        {
            std::lock_guard lock(mutex_);
            results_[(next_ - 1) % results_.size()].ready = false;
            released_ = next_;
        }
        holding_ = false;
        space_.notify_all();
    }
    if (failed_ || next_ == pieces_)
        return false;
    Result& result = results_[next_ % results_.size()];
    for (;;) {
        // While the piece is not ready, the caller checks the next piece that no worker has taken.
        std::uint64_t mine = 0;
        {
            std::unique_lock lock(mutex_);
            for (;;) {
                if (result.ready && result.index == next_)
                    break;
                mine = claimed_;
                if (mine < pieces_ && mine < released_ + results_.size() && mine <= failedPiece_ &&
                    claimed_.compare_exchange_strong(mine, mine + 1))
                    break;
                if (running_ == 0) {
                    // Nothing left to take, and no worker to wait for: this one is the caller's, and
                    // no later claim may take it again.
                    mine = next_;
                    for (std::uint64_t c = claimed_; c <= mine && !claimed_.compare_exchange_weak(c, mine + 1);) {
                    }
                    break;
                }
                ready_.wait(lock);
            }
            if (result.ready && result.index == next_)
                break;
        }
        Result& taken = results_[mine % results_.size()];
        Fill(mine, own_, taken, kMostWorkers - 1);
        std::lock_guard lock(mutex_);
        taken.index = mine;
        taken.ready = true;
    }
    if (result.thrown)
        std::rethrow_exception(result.thrown);
    if (result.got < std::min(perPiece_, count_ - next_ * perPiece_) * entrySize_) {
        failed_ = true;
        error_ = result.error;
        failedAt_ = offset_ + next_ * perPiece_ * entrySize_ + result.got;
        return false;
    }
    crc_ = CrcJoin(crc_, result.crc, result.got);
    *piece = &result.piece;
    holding_ = true;
    ++next_;
    return true;
}

}  // namespace checker
