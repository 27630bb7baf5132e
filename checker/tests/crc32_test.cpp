// The folded CRC-32 gives zlib's value for every length and alignment, and continues a running one.
#include "checker/crc32.h"
#include "platform/rdm/format.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

TEST(Crc32, EveryWayEqualsZlibForEveryLengthAndAlignment)
{
    // A fixed seed gives the same 5000 bytes on every run, so a failing case can be reproduced.
    std::mt19937 random(7);
    std::vector<unsigned char> bytes(5000);
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(random());
    for (checker::CrcWay way : {checker::CrcWay::Folded, checker::CrcWay::FoldedWide}) {
        // A way the machine cannot run is skipped, so the test can pass without checking it.
        if (!checker::CrcWayAvailable(way))
            continue;
        for (std::size_t offset = 0; offset < 16; ++offset)
            for (std::size_t size = 0; size + offset <= bytes.size(); size += size < 300 ? 1 : 97) {
                SCOPED_TRACE(std::to_string(static_cast<int>(way)) + ": " + std::to_string(offset) + " + " +
                             std::to_string(size));
                const unsigned char* p = bytes.data() + offset;
                ASSERT_EQ(checker::Crc32(way, p, size, 0), rdm::format::Crc32(p, size));
                // A non-zero start value checks continuing a running CRC.
                ASSERT_EQ(checker::Crc32(way, p, size, 0x12345678), rdm::format::Crc32(p, size, 0x12345678));
            }
    }
    // The overload without a way or start value is checked once, over the whole buffer.
    EXPECT_EQ(checker::Crc32(bytes.data(), bytes.size()), rdm::format::Crc32(bytes.data(), bytes.size()));
}
