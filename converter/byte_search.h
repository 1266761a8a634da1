// Finding the bytes of a small set (one to six values) in a buffer: sixteen bytes at a time
// where the processor has SSE2, inline, so that short distances cost no call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace detag {

class ByteSet {
public:
    static constexpr int max_size = 6;

    ByteSet() = default;
    // `count` values from `values`; more than max_size are not supported.
    ByteSet(const unsigned char* values, int count)
    {
        for (int i = 0; i < count; ++i) table_[values[i]] = true;
        for (int i = 0; i < max_size; ++i) {
            unsigned char v = count > 0 ? values[i < count ? i : 0] : 0;
            values_[i] = v;
        }
        empty_ = count == 0;
    }
    explicit ByteSet(unsigned char value) : ByteSet(&value, 1) {}

    bool contains(unsigned char c) const { return table_[c]; }

    // Bit i set when p[i] is in the set, for the sixteen bytes at p.
    unsigned mask16(const unsigned char* p) const
    {
#if defined(__SSE2__)
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hit = _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(values_[0])));
        for (int i = 1; i < max_size; ++i)
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(values_[i]))));
        return static_cast<unsigned>(_mm_movemask_epi8(hit));
#else
        unsigned mask = 0;
        for (int i = 0; i < 16; ++i) mask |= static_cast<unsigned>(table_[p[i]]) << i;
        return mask;
#endif
    }

    // The first byte of [p, end) in the set, or end.
    const unsigned char* find(const unsigned char* p, const unsigned char* end) const
    {
        if (empty_) return end;
        for (; end - p >= 16; p += 16) {
            if (unsigned mask = mask16(p)) return p + __builtin_ctz(mask);
        }
        while (p < end && !table_[*p]) ++p;
        return p;
    }

    // How many bytes of [p, end) are in the set.
    std::int64_t count(const unsigned char* p, const unsigned char* end) const
    {
        std::int64_t n = 0;
        for (; end - p >= 16; p += 16) n += __builtin_popcount(mask16(p));
        for (; p < end; ++p) n += table_[*p];
        return n;
    }

private:
    std::array<bool, 256> table_{};
    std::array<unsigned char, max_size> values_{};
    bool empty_ = true;
};

} // namespace detag
