#pragma once
// zlib's CRC-32 (the one the format's checksums use), folded with carry-less multiplication where
// the processor has it: the checker's reading is bound by it.
#include <cstddef>
#include <cstdint>

namespace checker {

// The CRC-32 of `size` bytes continuing `crc`, equal to rdm::format::Crc32.
std::uint32_t Crc32(const unsigned char* data, std::size_t size, std::uint32_t crc = 0);

// The ways Crc32 may take, the best one this processor has chosen; each alone for the tests.
enum class CrcWay { Zlib, Folded, FoldedWide };
bool CrcWayAvailable(CrcWay way);
std::uint32_t Crc32(CrcWay way, const unsigned char* data, std::size_t size, std::uint32_t crc);

}  // namespace checker
