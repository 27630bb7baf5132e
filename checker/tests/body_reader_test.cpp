// The piece reader: pieces in file order whatever thread checked them, the body's checksum, the
// end of a file that is shorter than its header says, holes, and a check that throws.
#include "checker/body_reader.h"
#include "platform/rdm/format.h"
#include "platform/win/tests/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Entries start this many bytes into the file; the reader is given this offset, and the body
// checksum it returns covers only what follows it.
constexpr std::uint64_t kOffset = 64;

// A temporary file of kOffset bytes, then `count` 8-byte entries each holding its own number.
class NumberedFile {
public:
    explicit NumberedFile(std::uint64_t count)
    {
        // O_EXCL makes the open fail, and the test report it, if the temporary folder already
        // holds a file of this name.
        fd_ = ::open(dir_.file("numbered").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        EXPECT_GE(fd_, 0) << std::strerror(errno);
        // The leading bytes are 0xAB, not zeros, so a piece read from the wrong offset would not
        // hold its own numbers and CheckNumbers would note it.
        bytes_.assign(kOffset, 0xAB);
        for (std::uint64_t i = 0; i < count; ++i)
            bytes_.insert(bytes_.end(), reinterpret_cast<const unsigned char*>(&i),
                          reinterpret_cast<const unsigned char*>(&i) + 8);
        // bytes_ keeps a copy of everything written, which BodyCrc checks the reader's checksum
        // against.
        EXPECT_EQ(::write(fd_, bytes_.data(), bytes_.size()), static_cast<ssize_t>(bytes_.size()));
    }
    ~NumberedFile() { ::close(fd_); }
    int fd() const { return fd_; }
    // The checksum of the entries alone, the part after kOffset, which is what the reader's crc()
    // covers.
    std::uint32_t BodyCrc() const { return rdm::format::Crc32(bytes_.data() + kOffset, bytes_.size() - kOffset); }

private:
    const TempDir dir_{"bodyreader"};
    int fd_;
    std::vector<unsigned char> bytes_;
};

// memcpy reads an entry at any alignment, in the byte order the constructor wrote it.
std::uint64_t Entry(const unsigned char* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Notes every entry that does not hold its own number, and every 50,000th entry.
void CheckNumbers(checker::Piece& piece)
{
    // piece.first is the file index of the piece's first entry, so n follows each entry's number
    // across pieces.
    std::uint64_t n = piece.first;
    for (const unsigned char* p = piece.data; p < piece.data + piece.size; p += 8, ++n) {
        // Entry 0, 50,000, 100,000 and so on are noted even when sound; their texts, gathered in
        // hand-out order, show whether pieces came back in file order.
        if (Entry(p) != n || n % 50000 == 0) {
            ++piece.errors;
            piece.texts.push_back(std::to_string(Entry(p)));
        }
        // live counts every entry, so the caller can add up how far the pieces reached.
        ++piece.live;
    }
}

}  // namespace

TEST(BodyReader, HandsOutCheckedPiecesInFileOrder)
{
    // Many pieces, so that several workers check pieces side by side.
    const std::uint64_t count = 1'000'003;
    NumberedFile file(count);
    checker::BodyReader body(file.fd(), kOffset, count, 8, CheckNumbers);
    std::vector<std::string> found;
    std::uint64_t next = 0;
    const checker::Piece* piece;
    while (body.Next(&piece)) {
        EXPECT_EQ(piece->first, next);
        // head and tail hold the bytes of a piece's first and last entry; the last entry's number
        // is first + live - 1.
        EXPECT_EQ(Entry(piece->head.data()), piece->first);
        EXPECT_EQ(Entry(piece->tail.data()), piece->first + piece->live - 1);
        found.insert(found.end(), piece->texts.begin(), piece->texts.end());
        next += piece->live;
    }
    EXPECT_FALSE(body.failed());
    EXPECT_EQ(next, count);
    EXPECT_EQ(body.crc(), file.BodyCrc());
    std::vector<std::string> expected;
    // The expected texts are 0, 50,000, ..., 1,000,000: 21 numbers, in file order.
    for (std::uint64_t n = 0; n < count; n += 50000)
        expected.push_back(std::to_string(n));
    EXPECT_EQ(found, expected);
}

TEST(BodyReader, StopsWhereTheFileEnds)
{
    // The file holds 300,000 entries; the reader is told of 400,000.
    NumberedFile file(300'000);
    checker::BodyReader body(file.fd(), kOffset, 400'000, 8, CheckNumbers);
    std::uint64_t entries = 0;
    const checker::Piece* piece;
    while (body.Next(&piece))
        entries += piece->live;
    EXPECT_TRUE(body.failed());
    // Error 0 means the read ended at the end of the file rather than failing with an errno.
    EXPECT_EQ(body.error(), 0);
    // At most the 300,000 entries the file holds can come back as live, however many the reader
    // was told of.
    EXPECT_LE(entries, 300'000u);
    // The end of the file: 64 + 300,000 × 8 = 2,400,064.
    EXPECT_EQ(body.failedAt(), kOffset + 300'000 * 8);
}

TEST(BodyReader, EmptyBodyHasNoPieces)
{
    NumberedFile file(0);
    checker::BodyReader body(file.fd(), kOffset, 0, 8, CheckNumbers);
    const checker::Piece* piece;
    EXPECT_FALSE(body.Next(&piece));
    EXPECT_FALSE(body.failed());
    // An empty body yields the checksum of no bytes, 0.
    EXPECT_EQ(body.crc(), 0u);
}

TEST(BodyReader, WhatACheckThrowsReachesTheCallerAndTheReaderEndsCleanly)
{
    const std::uint64_t count = 1'000'000;
    NumberedFile file(count);
    std::uint64_t before = 0;  // entries of the pieces handed out before the throw
    // The reader is built inside the try, so it is destroyed while the exception unwinds; the test
    // passes only if that ends its workers without a hang or an abort.
    try {
        checker::BodyReader body(file.fd(), kOffset, count, 8, [](checker::Piece& piece) {
            // Pieces in the first half check normally, so some are handed out before a later piece
            // throws.
            if (piece.first > count / 2)
                throw std::runtime_error("no memory for the check");
            CheckNumbers(piece);
        });
        const checker::Piece* piece;
        while (body.Next(&piece))
            before += piece->live;
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "no memory for the check");
    }
    EXPECT_GT(before, 0u);
    EXPECT_LT(before, count);
}

TEST(BodyReader, HolesReadAsZerosWithTheirChecksum)
{
    // 64 MiB of 8-byte entries: a hole, a written run of numbered entries, and a hole to the end.
    const std::uint64_t count = std::uint64_t(8) << 20;
    const std::uint64_t from = 3'000'000;
    const std::uint64_t to = 3'100'000;
    std::string pattern = (std::filesystem::temp_directory_path() / "bodyreader.XXXXXX").string();
    // Unlinked at once: the file lives only through fd and is gone when fd is closed.
    int fd = ::mkstemp(pattern.data());
    ASSERT_GE(fd, 0);
    ::unlink(pattern.c_str());
    // ftruncate makes the file 64 + 8 MiB × 8 bytes long without writing, so everything not
    // written below is a hole.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kOffset + count * 8)), 0);
    std::vector<std::uint64_t> run;
    for (std::uint64_t i = from; i < to; ++i)
        run.push_back(i);
    const std::size_t bytes = run.size() * 8;
    ASSERT_EQ(::pwrite(fd, run.data(), bytes, static_cast<off_t>(kOffset + from * 8)), static_cast<ssize_t>(bytes));
    // The body the reader should see: zeros everywhere except the written run.
    std::vector<unsigned char> image(count * 8, 0);
    std::memcpy(image.data() + from * 8, run.data(), bytes);

    // Atomic because the check runs on several worker threads at once.
    std::atomic<std::uint64_t> nonZero{0};
    std::atomic<std::uint64_t> zeroPieces{0};
    checker::BodyReader body(fd, kOffset, count, 8, [&](checker::Piece& piece) {
        zeroPieces += piece.zero;
        for (const unsigned char* p = piece.data; p < piece.data + piece.size; p += 8)
            nonZero += Entry(p) != 0;
        // The check itself sets live; without it Next's pieces would count no entries.
        piece.live = piece.size / 8;
    });
    std::uint64_t entries = 0;
    const checker::Piece* piece;
    while (body.Next(&piece))
        entries += piece->live;
    ::close(fd);
    EXPECT_FALSE(body.failed());
    EXPECT_EQ(entries, count);
    // An entry holding 0 is not counted, so a run starting at 0 would lose one; with from at
    // 3,000,000 this is 100,000.
    EXPECT_EQ(nonZero, to - from - (from == 0));
    // piece.zero marks a piece that came from a hole; at least one of the two holes must be seen
    // as such.
    EXPECT_GT(zeroPieces, 0u);
    EXPECT_EQ(body.crc(), rdm::format::Crc32(image.data(), image.size()));
}
