// Finding and counting one byte value (or a pair of them) in a buffer: sixteen bytes at a
// time where the processor has SSE2, inline, so that short distances cost no call.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace detag {

#if defined(__SSE2__)
// Bit i set when p[i] == value, for the sixteen bytes at p.
inline unsigned byte_mask16(const unsigned char* p, unsigned char value)
{
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(value)))));
}
#endif

// The first byte of [p, end) equal to `value`, or end.
inline const unsigned char* find_byte(const unsigned char* p, const unsigned char* end, unsigned char value)
{
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16) {
        if (unsigned mask = byte_mask16(p, value)) return p + std::countr_zero(mask);
    }
#endif
    while (p < end && *p != value) ++p;
    return p;
}

// The number of set bits, in a few plain instructions: the baseline amd64 processor has no
// bit-count instruction, and the library's function costs a call.
inline unsigned bit_count(std::uint64_t x)
{
    x = x - ((x >> 1) & 0x5555555555555555u);
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<unsigned>((x * 0x0101010101010101u) >> 56);
}

#if defined(__SSE2__)
// Bit i set when p[i] == value, for the 64 bytes at p.
inline std::uint64_t byte_mask64(const unsigned char* p, unsigned char value)
{
    std::uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) mask |= std::uint64_t{byte_mask16(p + 16 * i, value)} << (16 * i);
    return mask;
}

// The number of set bytes (each 0xFF) in the sixteen-byte masks that `mask_at` gives for
// each block of sixteen from p, while at least `tail` bytes remain. The masks are added
// bytewise, 255 blocks at most, then summed: no bit count per block, which the baseline
// processor has no instruction for.
template <class MaskAt>
inline std::int64_t count_masked(const unsigned char*& p, const unsigned char* end, std::ptrdiff_t tail, MaskAt mask_at)
{
    std::int64_t n = 0;
    while (end - p >= tail) {
        const std::ptrdiff_t blocks = std::min<std::ptrdiff_t>((end - p - tail) / 16 + 1, 255);
        __m128i sums = _mm_setzero_si128();
        for (const unsigned char* stop = p + 16 * blocks; p < stop; p += 16) sums = _mm_sub_epi8(sums, mask_at(p));
        const __m128i halves = _mm_sad_epu8(sums, _mm_setzero_si128());
        n += _mm_cvtsi128_si32(halves) + _mm_cvtsi128_si32(_mm_srli_si128(halves, 8));
    }
    return n;
}

inline __m128i equal_mask16(const unsigned char* p, unsigned char value)
{
    return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8(static_cast<char>(value)));
}
#endif

// How many bytes of [p, end) equal `value`.
inline std::int64_t count_byte(const unsigned char* p, const unsigned char* end, unsigned char value)
{
    std::int64_t n = 0;
#if defined(__SSE2__)
    n = count_masked(p, end, 16, [value](const unsigned char* at) { return equal_mask16(at, value); });
#endif
    for (; p < end; ++p) n += *p == value;
    return n;
}

// How many times the byte `first` is followed by `second` within [p, end).
inline std::int64_t count_byte_pairs(const unsigned char* p, const unsigned char* end, unsigned char first,
                                     unsigned char second)
{
    std::int64_t n = 0;
#if defined(__SSE2__)
    n = count_masked(p, end, 17, [first, second](const unsigned char* at) {
        return _mm_and_si128(equal_mask16(at, first), equal_mask16(at + 1, second));
    });
#endif
    for (; end - p >= 2; ++p) n += p[0] == first && p[1] == second;
    return n;
}

} // namespace detag
