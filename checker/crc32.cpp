#include "checker/crc32.h"

#include "platform/rdm/format.h"

#include <immintrin.h>

namespace checker {

namespace {

// One 128-bit lane folded over 128 bits onto the next.
[[gnu::target("pclmul,sse4.1")]] inline __m128i FoldOnto(__m128i x, __m128i next, __m128i k)
{
    __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), next), low);
}

constexpr long long kK1 = 0x0154442bd4;  // folds over 512 bits
constexpr long long kK2 = 0x01c6e41596;

// The four lanes folded onto each other and the rest of `p` (less than 64 bytes, a multiple of 16),
// then 128 bits to 64 and to 32 with a Barrett reduction; the constants are powers of x modulo the
// CRC-32 polynomial, bit-reflected.
[[gnu::target("pclmul,sse4.1")]] std::uint32_t Finish(__m128i x1, __m128i x2, __m128i x3, __m128i x4,
                                                      const unsigned char* p, std::size_t size)
{
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5k0 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    x1 = FoldOnto(x1, x2, k3k4);
    x1 = FoldOnto(x1, x3, k3k4);
    x1 = FoldOnto(x1, x4, k3k4);
    for (; size >= 16; p += 16, size -= 16)
        x1 = FoldOnto(x1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), k3k4);

    const __m128i mask = _mm_setr_epi32(~0, 0, ~0, 0);
    x2 = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask), k5k0, 0x00), x2);
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask), poly, 0x10);
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, mask), poly, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

// Folds 64-byte blocks four 128-bit lanes wide. `crc` comes in and goes out inverted; `size` is a
// multiple of 16, at least 64.
[[gnu::target("pclmul,sse4.1")]] std::uint32_t Fold(const unsigned char* p, std::size_t size, std::uint32_t crc)
{
    const __m128i k1k2 = _mm_set_epi64x(kK2, kK1);
    __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    __m128i x4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(crc)));
    p += 64;
    size -= 64;
    for (; size >= 64; p += 64, size -= 64) {
        x1 = FoldOnto(x1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), k1k2);
        x2 = FoldOnto(x2, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), k1k2);
        x3 = FoldOnto(x3, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), k1k2);
        x4 = FoldOnto(x4, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)), k1k2);
    }
    return Finish(x1, x2, x3, x4, p, size);
}

// The same four lanes in one 512-bit register, where the processor folds it whole.
[[gnu::target("avx512f,vpclmulqdq,pclmul,sse4.1")]] std::uint32_t FoldWide(const unsigned char* p, std::size_t size,
                                                                           std::uint32_t crc)
{
    const __m512i k1k2 = _mm512_set_epi64(kK2, kK1, kK2, kK1, kK2, kK1, kK2, kK1);
    __m512i x = _mm512_loadu_si512(p);
    x = _mm512_xor_si512(x, _mm512_inserti32x4(_mm512_setzero_si512(), _mm_cvtsi32_si128(static_cast<int>(crc)), 0));
    p += 64;
    size -= 64;
    for (; size >= 64; p += 64, size -= 64) {
        __m512i low = _mm512_clmulepi64_epi128(x, k1k2, 0x00);
        __m512i high = _mm512_clmulepi64_epi128(x, k1k2, 0x11);
        x = _mm512_ternarylogic_epi64(low, high, _mm512_loadu_si512(p), 0x96);  // a ^ b ^ c
    }
    alignas(64) __m128i lanes[4];
    _mm512_store_si512(lanes, x);
    return Finish(lanes[0], lanes[1], lanes[2], lanes[3], p, size);
}

const bool kFolds = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
const bool kFoldsWide = kFolds && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq");
const CrcWay kBest = kFoldsWide ? CrcWay::FoldedWide : kFolds ? CrcWay::Folded : CrcWay::Zlib;

}  // namespace

bool CrcWayAvailable(CrcWay way)
{
    return way == CrcWay::Zlib || (way == CrcWay::Folded && kFolds) || (way == CrcWay::FoldedWide && kFoldsWide);
}

std::uint32_t Crc32(CrcWay way, const unsigned char* data, std::size_t size, std::uint32_t crc)
{
    if (way != CrcWay::Zlib && size >= 64) {
        const std::size_t whole = size & ~std::size_t(15);
        crc = ~(way == CrcWay::FoldedWide ? FoldWide(data, whole, ~crc) : Fold(data, whole, ~crc));
        data += whole;
        size -= whole;
    }
    return rdm::format::Crc32(data, size, crc);
}

std::uint32_t Crc32(const unsigned char* data, std::size_t size, std::uint32_t crc)
{
    return Crc32(kBest, data, size, crc);
}

}  // namespace checker
