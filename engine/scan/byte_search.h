// Finding and counting one byte value in a buffer: sixteen bytes at a time where the
// processor has SSE2, inline, so that short distances cost no call.
#pragma once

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

// How many bytes of [p, end) equal `value`.
inline std::int64_t count_byte(const unsigned char* p, const unsigned char* end, unsigned char value)
{
    std::int64_t n = 0;
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16) n += std::popcount(byte_mask16(p, value));
#endif
    for (; p < end; ++p) n += *p == value;
    return n;
}

} // namespace detag
