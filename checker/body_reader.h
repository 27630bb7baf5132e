#pragma once
// Reads the body of one database file once, front to back, in pieces of whole entries. Worker
// threads each take the next piece in turn, read it into a buffer of their own, take its checksum
// and run the caller's check on it, so that several pieces are read and checked side by side; the
// caller then takes the checked pieces in file order, and what they found comes out as if the file
// had been walked in one go.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace checker {

struct Piece {
    // For the check, on a worker thread:
    const unsigned char* data = nullptr;  // the piece's entries
    std::size_t size = 0;
    std::uint64_t first = 0;  // number of the piece's first entry
    unsigned worker = 0;      // which worker runs the check, below BodyReader::kMostWorkers

    // What the check found, for the caller to take in order.
    std::uint64_t errors = 0;
    std::vector<std::string> texts;  // the first errors' texts
    std::uint64_t live = 0;
    std::uint64_t free = 0;

    // Copies of the piece's first and last entry, for checks across pieces.
    std::vector<unsigned char> head;
    std::vector<unsigned char> tail;
};

class BodyReader {
public:
    // Pieces hold a multiple of 64 entries, so that checks that mark one bit per entry never share
    // a word between pieces.
    static constexpr std::uint64_t kEntryGrain = 64;
    static constexpr unsigned kMostWorkers = 4;

    // The `count` entries of `entrySize` bytes that follow `offset` in the open file `fd` (which
    // stays the caller's); `check` runs on every piece, on several threads at once.
    BodyReader(int fd, std::uint64_t offset, std::uint64_t count, std::uint32_t entrySize,
               std::function<void(Piece&)> check);
    ~BodyReader();
    BodyReader(const BodyReader&) = delete;
    BodyReader& operator=(const BodyReader&) = delete;

    // The next checked piece in file order (its data no longer valid); it stays valid until the next
    // call. False when the body has been handed out whole, or when it could not be read further
    // (then failed() is true).
    bool Next(const Piece** piece);

    bool failed() const { return failed_; }
    int error() const { return error_; }  // errno of the failed read; 0 when the file ended early
    std::uint64_t failedAt() const { return failedAt_; }
    // The checksum (format::Crc32) of every byte handed out; complete once Next returned false.
    std::uint32_t crc() const { return crc_; }

private:
    struct Result {
        Piece piece;
        std::uint64_t index = 0;
        bool ready = false;
        std::uint32_t crc = 0;
        std::size_t got = 0;  // bytes read; fewer than the piece's size on a failure
        int error = 0;
    };

    void Work(unsigned worker);

    const int fd_;
    const std::uint64_t offset_;
    const std::uint32_t entrySize_;
    const std::uint64_t perPiece_;  // entries
    const std::uint64_t count_;
    const std::uint64_t pieces_;
    const std::function<void(Piece&)> check_;

    std::atomic<std::uint64_t> claimed_{0};               // pieces taken by workers
    std::atomic<std::uint64_t> failedPiece_{UINT64_MAX};  // the first piece that could not be read
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Result> results_;
    std::uint64_t released_ = 0;  // pieces the caller is done with
    bool stop_ = false;

    // The caller's side: touched only by the caller's thread.
    std::uint64_t next_ = 0;  // index of the next piece to hand out
    bool holding_ = false;    // the piece next_ - 1 is still lent out
    std::uint32_t crc_ = 0;
    bool failed_ = false;
    int error_ = 0;
    std::uint64_t failedAt_ = 0;

    std::vector<std::thread> threads_;
};

}  // namespace checker
