#include "checker/body_reader.h"

#include "platform/rdm/format.h"

#include <zlib.h>

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace checker {

namespace {

// A piece small enough to stay in a core's cache between its reading, its checksum and its check.
constexpr std::uint64_t kPieceTarget = std::uint64_t(1) << 20;
constexpr std::size_t kResultsPerWorker = 4;

unsigned Workers()
{
    unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, BodyReader::kMostWorkers);
}

// The checksum of two adjacent byte runs from the checksums of each (format::Crc32 is zlib's CRC-32).
std::uint32_t CrcJoin(std::uint32_t first, std::uint32_t second, std::size_t secondLength)
{
    return static_cast<std::uint32_t>(crc32_combine(first, second, static_cast<z_off_t>(secondLength)));
}

}  // namespace

BodyReader::BodyReader(int fd, std::uint64_t offset, std::uint64_t count, std::uint32_t entrySize,
                       std::function<void(Piece&)> check)
    : fd_(fd),
      offset_(offset),
      entrySize_(entrySize),
      perPiece_(std::max<std::uint64_t>(1, kPieceTarget / entrySize / kEntryGrain) * kEntryGrain),
      count_(count),
      pieces_((count + perPiece_ - 1) / perPiece_),
      check_(std::move(check))
{
    if (pieces_ == 0)
        return;
    unsigned workers = static_cast<unsigned>(std::min<std::uint64_t>(Workers(), pieces_));
    results_.resize(workers * kResultsPerWorker);
    for (unsigned i = 0; i < workers; ++i)
        threads_.emplace_back(&BodyReader::Work, this, i);
}

BodyReader::~BodyReader()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void BodyReader::Work(unsigned worker)
{
    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min(perPiece_, count_) * entrySize_));
    for (;;) {
        const std::uint64_t i = claimed_.fetch_add(1);
        if (i >= pieces_ || i > failedPiece_)
            return;
        Result& result = results_[i % results_.size()];
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || i < released_ + results_.size(); });
            if (stop_)
                return;
        }
        const std::uint64_t first = i * perPiece_;
        const std::size_t want = static_cast<std::size_t>(std::min(perPiece_, count_ - first) * entrySize_);
        std::size_t got = 0;
        int error = 0;
        while (got < want) {
            ssize_t n =
                ::pread(fd_, buffer.data() + got, want - got, static_cast<off_t>(offset_ + first * entrySize_ + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                error = errno;
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        Piece& piece = result.piece;
        piece.errors = piece.live = piece.free = 0;
        piece.texts.clear();
        if (got == want) {
            piece.data = buffer.data();
            piece.size = want;
            piece.first = first;
            piece.worker = worker;
            result.crc = rdm::format::Crc32(piece.data, piece.size);
            check_(piece);
            piece.head.assign(piece.data, piece.data + entrySize_);
            piece.tail.assign(piece.data + want - entrySize_, piece.data + want);
            piece.data = nullptr;
        } else {
            // Pieces before this one still count; those after it are not needed.
            std::uint64_t known = failedPiece_;
            while (i < known && !failedPiece_.compare_exchange_weak(known, i)) {
            }
        }
        {
            std::lock_guard lock(mutex_);
            result.index = i;
            result.got = got;
            result.error = error;
            result.ready = true;
        }
        changed_.notify_all();
    }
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
        changed_.notify_all();
    }
    if (failed_ || next_ == pieces_)
        return false;
    Result& result = results_[next_ % results_.size()];
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return result.ready && result.index == next_; });
    }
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
