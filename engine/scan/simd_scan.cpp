// The separation's vector kernels, compiled once per instruction set by Highway. A block of
// 64 bytes becomes class masks with a few compares; the walk finds its pieces; then each
// output's bytes are gathered with a compress into a register and stored whole (a compress
// straight to memory is slow on some processors).

// Instruction sets below these have no kernels: the plain scanner serves them.
#define HWY_WANT_AVX3_DL
#define HWY_DISABLED_TARGETS (HWY_SSSE3 | HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128)

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "simd_scan.cpp"
#include <hwy/foreach_target.h>

#include <hwy/highway.h>

#include "detag/pair_format.h"
#include "scan_kernels.h"

#include <bit>
#include <cstring>

#ifndef DETAG_SIMD_SCAN_TABLES
#define DETAG_SIMD_SCAN_TABLES
namespace detag {

// For each set of the lanes 0..7 (bit i for lane i) of either half of a 16-byte block, the
// byte shuffle that gathers them in order; the lanes after them come out as 0.
struct GatherTable {
    alignas(16) std::uint8_t index[2][256][16];
};

constexpr GatherTable make_gather_table()
{
    GatherTable table{};
    for (unsigned half = 0; half < 2; ++half) {
        for (unsigned set = 0; set < 256; ++set) {
            unsigned k = 0;
            for (unsigned lane = 0; lane < 8; ++lane)
                if (set >> lane & 1) table.index[half][set][k++] = static_cast<std::uint8_t>(8 * half + lane);
            while (k < 16) table.index[half][set][k++] = 0x80;
        }
    }
    return table;
}

inline constexpr GatherTable gather_table = make_gather_table();

} // namespace detag
#endif

HWY_BEFORE_NAMESPACE();
namespace detag {
namespace HWY_NAMESPACE {
#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128 // the plain scanner is faster

namespace hn = hwy::HWY_NAMESPACE;
using Bytes = hn::ScalableTag<std::uint8_t>;
using Byte = hn::Vec<Bytes>;
using ByteMask = hn::Mask<Bytes>;

// The bits of a mask, bit i for lane i, and back. On AVX-512 a mask of 64 byte lanes is a
// mask register of 64 bits, taken as it is. Elsewhere Highway stores lane i as bit i % 8 of
// byte i / 8; the bytes are put together by shifts, the same on a machine of either byte
// order, and only as many as the lanes fill, so that the compiler keeps them in a register.
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
HWY_INLINE std::uint64_t mask_bits(ByteMask mask) { return static_cast<std::uint64_t>(mask.raw); }

HWY_INLINE ByteMask bits_mask(std::uint64_t bits) { return ByteMask{static_cast<ByteMask::Raw>(bits)}; }
#else
inline constexpr unsigned mask_bytes = static_cast<unsigned>((hn::MaxLanes(Bytes()) + 7) / 8);

HWY_INLINE std::uint64_t mask_bits(ByteMask mask)
{
    std::uint8_t stored[8] = {};
    hn::StoreMaskBits(Bytes(), mask, stored);
    std::uint64_t bits = 0;
    for (unsigned i = 0; i < mask_bytes; ++i) bits |= std::uint64_t{stored[i]} << (8 * i);
    return bits;
}

HWY_INLINE ByteMask bits_mask(std::uint64_t bits)
{
    std::uint8_t stored[8] = {};
    for (unsigned i = 0; i < mask_bytes; ++i) stored[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    return hn::LoadMaskBits(Bytes(), stored);
}
#endif

HWY_INLINE BlockMasks classify(const unsigned char* p, const ScanChars& chars)
{
    const Bytes d;
    const std::size_t lanes = hn::Lanes(d);
    const Byte on = hn::Set(d, chars.on), on2 = hn::Set(d, chars.on2), off = hn::Set(d, chars.off);
    const Byte quote1 = hn::Set(d, quote_char), quote2 = hn::Set(d, hyphen_char);
    const Byte cr = hn::Set(d, eol_char), marker = hn::Set(d, fake_eol_char);
    BlockMasks m;
    std::uint64_t quotes = 0, offs = 0;
    for (std::size_t i = 0; i < 64; i += lanes) {
        const Byte v = hn::LoadU(d, p + i);
        m.on |= mask_bits(hn::Or((v == on), (v == on2))) << i;
        quotes |= mask_bits(hn::Or((v == quote1), (v == quote2))) << i;
        offs |= mask_bits((v == off)) << i;
        m.any_cr |= mask_bits((v == cr)) << i;
        m.marker |= mask_bits((v == marker)) << i;
    }
    // The first matching test decides a byte's class.
    m.quote = quotes & ~m.on;
    m.off = offs & ~m.on & ~quotes;
    m.cr = m.any_cr & ~m.on & ~quotes & ~offs;
    return m;
}

// Stores the lanes of the 16-byte vectors in `v` selected by `keep` at `pos`, which
// advances: eight lanes at a time, each gathered by a table shuffle.
template <class V>
HWY_INLINE void gather_blocks(V v, std::uint64_t keep, unsigned char*& pos)
{
    using D = hn::DFromV<V>;
    if constexpr (hn::MaxLanes(D()) <= 16) {
        const hn::Full128<std::uint8_t> d16;
        for (unsigned half = 0; half < 2; ++half) {
            const auto group = static_cast<unsigned>(keep >> (8 * half) & 0xFF);
            hn::StoreU(hn::TableLookupBytes(v, hn::Load(d16, gather_table.index[half][group])), d16, pos);
            pos += std::popcount(group);
        }
    } else {
        const hn::Half<D> dh;
        gather_blocks(hn::LowerHalf(dh, v), keep, pos);
        gather_blocks(hn::UpperHalf(dh, v), keep >> hn::MaxLanes(dh), pos);
    }
}

// Stores the lanes of `v` selected by bit i of `keep` at `out`; returns their number. Up to
// 64 bytes are written.
HWY_INLINE std::size_t store_selected(Byte v, std::uint64_t keep, unsigned char* out)
{
#if HWY_TARGET == HWY_AVX3_DL
    const Bytes d;
    hn::StoreU(hn::Compress(v, bits_mask(keep)), d, out);
    return static_cast<std::size_t>(std::popcount(keep & first_bits(static_cast<unsigned>(hn::Lanes(d)))));
#elif HWY_TARGET == HWY_AVX3
    return hn::CompressStore(v, bits_mask(keep), Bytes(), out); // compresses 32-bit lanes in registers
#else
    // No byte compress.
    unsigned char* pos = out;
    gather_blocks(v, keep, pos);
    return static_cast<std::size_t>(pos - out);
#endif
}

// The vector with its 8-byte halves in the order that makes InterleaveLower and
// InterleaveUpper, which work within each 16-byte block, give the lanes in order.
HWY_INLINE Byte for_interleave(Byte v)
{
    const hn::Repartition<std::uint64_t, Bytes> d64;
    const std::size_t n = hn::Lanes(d64);
    if (n <= 2) return v;
    HWY_ALIGN std::uint64_t order[HWY_MAX_BYTES / 8];
    for (std::size_t j = 0; j < n; ++j) order[j] = (j % 2) * (n / 2) + j / 2;
    return hn::BitCast(Bytes(), hn::TableLookupLanes(hn::BitCast(d64, v), hn::SetTableIndices(d64, order)));
}

// The outputs of one walked block of `n` bytes. Text: the text bytes, the twin of each CR
// of a piece, a marker in place of each closing off-character. Code: the piece bytes, each
// closing off-character followed by a CR.
HWY_INLINE void emit_block(const unsigned char* p, const BlockMasks& m, const BlockWalk& w, unsigned n,
                           unsigned char*& text, unsigned char*& code)
{
    const Bytes d;
    const std::size_t lanes = hn::Lanes(d);
    const std::uint64_t valid = first_bits(n);
    const std::uint64_t text_keep = (~w.piece & valid) | (code ? (m.cr & w.piece) | w.closes : 0);
    if (n == 64 && w.piece == 0) { // all text
        for (std::size_t i = 0; i < 64; i += lanes) hn::StoreU(hn::LoadU(d, p + i), d, text + i);
        text += 64;
        return;
    }
    if (n == 64 && w.piece == valid && w.closes == 0 && m.cr == 0) { // all inside one piece
        if (code) {
            for (std::size_t i = 0; i < 64; i += lanes) hn::StoreU(hn::LoadU(d, p + i), d, code + i);
            code += 64;
        }
        return;
    }
    const Byte crs = hn::Set(d, eol_char), marker = hn::Set(d, fake_eol_char);
    for (std::size_t i = 0; i < n; i += lanes) {
        const Byte v = hn::LoadU(d, p + i);
        const ByteMask closes = bits_mask(w.closes >> i);
        text += store_selected(hn::IfThenElse(closes, marker, v), text_keep >> i, text);
        if (!code || (w.piece >> i & first_bits(static_cast<unsigned>(lanes))) == 0) continue;
        // Each byte paired with a CR; the CR kept only after a closing off-character.
        const Byte bytes = for_interleave(v);
        const Byte keep = for_interleave(hn::VecFromMask(d, bits_mask(w.piece >> i)));
        const Byte ends = for_interleave(hn::VecFromMask(d, closes));
        code += store_selected(hn::InterleaveLower(d, bytes, crs), mask_bits(hn::MaskFromVec(hn::InterleaveLower(d, keep, ends))),
                               code);
        code += store_selected(hn::InterleaveUpper(d, bytes, crs), mask_bits(hn::MaskFromVec(hn::InterleaveUpper(d, keep, ends))),
                               code);
    }
}

HWY_INLINE BlockMasks classify_part(const unsigned char* p, unsigned n, const ScanChars& chars)
{
    if (n == 64) return classify(p, chars);
    unsigned char block[64] = {};
    std::memcpy(block, p, n);
    BlockMasks m = classify(block, chars);
    for (std::uint64_t* mask : {&m.on, &m.quote, &m.off, &m.cr, &m.any_cr, &m.marker}) *mask &= first_bits(n);
    return m;
}

// `List`: the pieces that pass a quoted off-character are listed where they begin (HTML's
// check reads them again); without it only their presence is noted, at no cost to the loop.
// Classifies, walks and emits one block of `n` bytes while its masks are in registers.
template <bool List>
HWY_INLINE ScanState scan_block(const unsigned char* p, unsigned n, std::int64_t offset, ScanState state,
                                const ScanChars& chars, ScanFacts& facts, BlockFacts& block_facts,
                                std::int64_t& open_start, unsigned char*& text, unsigned char*& code)
{
    const BlockMasks m = classify_part(p, n, chars);
    BlockWalk w;
    const ScanState after = walk_block(state, m, n, w);
    if (code) note_block_facts(state, after, m, w, n, block_facts);
    if constexpr (List) {
        note_quoted_off(m, w, offset, open_start, facts);
        if (w.opens != 0) open_start = offset + w.last_open;
    } else {
        block_facts.quoted_offs |= m.off & w.piece & ~w.closes;
    }
    emit_block(p, m, w, n, text, code);
    return after;
}

// The output pointers and the facts are local to the loop, in registers, and written back
// at its end.
template <bool List>
ScanState scan_blocks(const unsigned char* p, std::size_t n, std::int64_t offset, ScanState state,
                      const ScanChars& chars, ScanFacts& facts, unsigned char*& text_out, unsigned char*& code_out)
{
    std::int64_t open_start = facts.open_piece_start;
    BlockFacts block_facts(facts);
    unsigned char* text = text_out;
    unsigned char* code = code_out;
    for (; n >= 64; p += 64, n -= 64, offset += 64)
        state = scan_block<List>(p, 64, offset, state, chars, facts, block_facts, open_start, text, code);
    if (n > 0) {
        unsigned char tail[64] = {}; // the loads of emit_block take whole vectors
        std::memcpy(tail, p, n);
        state = scan_block<List>(tail, static_cast<unsigned>(n), offset, state, chars, facts, block_facts, open_start,
                                 text, code);
    }
    // In plain-text mode only the quoted off-characters are kept, as before.
    if (code) {
        block_facts.add_to(facts);
    } else {
        facts.quoted_off |= block_facts.quoted_offs != 0;
    }
    facts.open_piece_start = open_start;
    text_out = text;
    code_out = code;
    return state;
}

ScanState scan(const unsigned char* p, std::size_t n, std::int64_t offset, bool list_flagged, ScanState state,
               const ScanChars& chars, ScanFacts& facts, unsigned char*& text, unsigned char*& code)
{
    return list_flagged ? scan_blocks<true>(p, n, offset, state, chars, facts, text, code)
                        : scan_blocks<false>(p, n, offset, state, chars, facts, text, code);
}

void end_states(const unsigned char* p, std::size_t n, const ScanChars& chars, ScanState ends[3])
{
    walk_end_states(
        p, n, [&chars](const unsigned char* block, unsigned size) { return classify_part(block, size, chars); }, ends);
}

const ScanKernels kernels{&scan, &end_states};

#endif
} // namespace HWY_NAMESPACE
} // namespace detag
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace detag {

const ScanKernels* scan_kernels(VectorLevel level)
{
    switch (level) {
#if HWY_TARGETS & HWY_AVX3_DL
    case VectorLevel::avx512_vbmi2: return &N_AVX3_DL::kernels;
#endif
#if HWY_TARGETS & HWY_AVX3
    case VectorLevel::avx512: return &N_AVX3::kernels;
#endif
#if HWY_TARGETS & HWY_AVX2
    case VectorLevel::avx2: return &N_AVX2::kernels;
#endif
#if HWY_TARGETS & HWY_SSE4
    case VectorLevel::sse4: return &N_SSE4::kernels;
#endif
#if HWY_TARGETS & HWY_NEON
    case VectorLevel::neon: return &N_NEON::kernels;
#endif
    default: return nullptr;
    }
}

} // namespace detag
#endif // HWY_ONCE
