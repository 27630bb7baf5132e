#pragma once
// Reads the body of one database file once, front to back, in pieces of whole entries. Worker
// threads each take the next piece in turn, read it into a buffer of their own, take its checksum
// and run the caller's check on it, so that several pieces are read and checked side by side; the
// caller then takes the checked pieces in file order, and what they found comes out as if the file
// had been walked in one go. While it waits for a piece, the caller checks the next one no worker
// has taken; without workers (one CPU, or none could be started) it checks every piece itself.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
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
    bool zero = false;        // the piece lies in a hole of the file: every byte is 0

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
    // Threads that check pieces at once, the caller's own included; the caller is the last of them.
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
    // (then failed() is true). What a check threw is thrown here, on the caller's thread.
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
        std::exception_ptr thrown;
    };

    // A worker's buffer, and whether it holds only zeros, so that a run of holes is not cleared again.
    struct Buffer {
        std::vector<unsigned char> bytes;
        bool zero = false;
    };

    void Work(unsigned worker);
    // Reads and checks piece `i` into `result`; anything the check throws is kept there.
    void Fill(std::uint64_t i, Buffer& buffer, Result& result, unsigned worker);
    std::uint32_t ZeroCrc(const unsigned char* zeros, std::size_t size);

    const int fd_;
    const std::uint64_t offset_;
    const std::uint64_t fileSize_;
    const std::uint32_t entrySize_;
    const std::uint64_t perPiece_;  // entries
    const std::uint64_t count_;
    const std::uint64_t pieces_;
    const std::function<void(Piece&)> check_;

    std::atomic<std::uint64_t> claimed_{0};               // pieces taken by workers
    std::atomic<std::uint64_t> failedPiece_{UINT64_MAX};  // the first piece that could not be read
    std::atomic<std::uint32_t> zeroCrc_{0};               // of a whole piece of zeros, once known
    std::atomic<bool> zeroCrcKnown_{false};
    std::mutex mutex_;
    std::condition_variable space_;  // a piece was released: workers may take further ones
    std::condition_variable ready_;  // a piece was checked, or a worker ended
    std::vector<Result> results_;
    std::uint64_t released_ = 0;  // pieces the caller is done with
    unsigned running_ = 0;        // workers still taking pieces
    bool stop_ = false;

    // The caller's side: touched only by the caller's thread.
    std::uint64_t next_ = 0;  // index of the next piece to hand out
    bool holding_ = false;    // the piece next_ - 1 is still lent out
    Buffer own_;              // for pieces the caller reads itself
    std::uint32_t crc_ = 0;
    bool failed_ = false;
    int error_ = 0;
    std::uint64_t failedAt_ = 0;

    std::vector<std::thread> threads_;
};

}  // namespace checker
