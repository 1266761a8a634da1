#include "pair_survey.h"

#include "byte_io.h"
#include "byte_search.h"
#include "detag/pair_format.h"

#include <algorithm>
#include <bit>

namespace detag {

namespace {

#if defined(__SSE2__)
// The sum of the sixteen bytes.
std::int64_t byte_sums(__m128i sums)
{
    const __m128i halves = _mm_sad_epu8(sums, _mm_setzero_si128());
    return _mm_cvtsi128_si32(halves) + _mm_cvtsi128_si32(_mm_srli_si128(halves, 8));
}
#endif

} // namespace

void TextSurvey::add(const unsigned char* p, const unsigned char* end)
{
    size += end - p;
#if defined(__SSE2__)
    // A block of 64 bytes at a time, from its masks of markers and CRs: a marker's run is
    // the CRs between it and the byte below it that is not a CR (or the start of the block,
    // where the run goes on from the block before). Most markers have none.
    for (; end - p >= 64; p += 64) {
        const std::uint64_t marks = byte_mask64(p, fake_eol_char);
        const std::uint64_t crs = byte_mask64(p, eol_char);
        if (marks == 0) {
            if (crs == ~std::uint64_t{0}) {
                final_crs += 64;
            } else {
                final_crs = std::countl_one(crs);
                only_crs = false;
            }
            continue;
        }
        const auto first = static_cast<unsigned>(std::countr_zero(marks));
        const std::uint64_t before_first = first == 0 ? 0 : ~std::uint64_t{0} >> (64 - first);
        // The run before a marker at `bit`, when a byte below it in the block is not a CR.
        auto run_below = [crs](unsigned bit) {
            const std::uint64_t others = ~crs & ((std::uint64_t{1} << bit) - 1);
            return static_cast<std::int64_t>(bit) - 1 - (63 - std::countl_zero(others));
        };
        std::int64_t run;
        if ((crs & before_first) == before_first) {
            if (markers == 0 && only_crs) first_run_open = true;
            run = final_crs + first;
        } else {
            run = run_below(first);
        }
        crs_before_markers += run;
        if (held && run > 0) held->add(markers, run, crs_before_markers);
        for (std::uint64_t after_crs = marks & (marks - 1) & (crs << 1); after_crs != 0; after_crs &= after_crs - 1) {
            const auto bit = static_cast<unsigned>(std::countr_zero(after_crs));
            run = run_below(bit);
            crs_before_markers += run;
            if (held && run > 0) held->add(markers + bit_count(marks & ((std::uint64_t{1} << bit) - 1)), run, crs_before_markers);
        }
        markers += bit_count(marks);
        final_crs = std::countl_one(crs);
        only_crs = false;
    }
#endif
    add_runs(p, end);
}

void TextSurvey::add_runs(const unsigned char* p, const unsigned char* end)
{
    for (;;) {
        const unsigned char* stop = find_byte(p, end, fake_eol_char);
        const std::size_t crs = trailing_crs(p, stop);
        if (crs == static_cast<std::size_t>(stop - p)) {
            final_crs += static_cast<std::int64_t>(crs);
        } else {
            final_crs = static_cast<std::int64_t>(crs);
            only_crs = false;
        }
        if (stop == end) return;
        if (markers == 0 && only_crs) first_run_open = true;
        crs_before_markers += final_crs;
        if (held && final_crs > 0) held->add(markers, final_crs, crs_before_markers);
        ++markers;
        final_crs = 0;
        only_crs = false;
        p = stop + 1;
    }
}

TextSurvey TextSurvey::then(const TextSurvey& next) const
{
    TextSurvey joined;
    joined.markers = markers + next.markers;
    joined.crs_before_markers = crs_before_markers + next.crs_before_markers + (next.first_run_open ? final_crs : 0);
    joined.final_crs = next.only_crs ? final_crs + next.final_crs : next.final_crs;
    joined.size = size + next.size;
    joined.error = error != 0 ? error : next.error;
    joined.first_run_open = first_run_open || (only_crs && next.first_run_open);
    joined.only_crs = only_crs && next.only_crs;
    return joined;
}

void CodeSurvey::add(const unsigned char* p, const unsigned char* end)
{
    if (p == end) return;
    if (size == 0) {
        first = *p;
        if (proof) proof->start(first);
    }
    if (last == eol_char) {
        after_cr.set(*p);
        if (proof) proof->follows(crs - 1, *p);
    }
    crlfs += last == eol_char && *p == '\n';
    size += end - p;
    last = end[-1];
#if defined(__SSE2__)
    // A CR every few bytes: each block's CRs come from one mask, and the block's LFs and CRs
    // are counted from the same loads. Where every CR of a block is followed by the byte
    // that followed the CR before (the markup's opener, as a rule), a mask of that byte
    // tells so at once; otherwise the CRs are taken one by one. The byte after the block is
    // read for its last CR.
    const __m128i cr_bytes = _mm_set1_epi8(static_cast<char>(eol_char)), lf_bytes = _mm_set1_epi8('\n');
    int usual = -1; // the byte after the last CR taken one by one
    __m128i usual_bytes = _mm_setzero_si128();
    while (end - p > 64) {
        // Bytewise sums of the compare masks, four a block: 63 blocks at most before they are
        // added up.
        const std::ptrdiff_t blocks = std::min<std::ptrdiff_t>((end - p - 1) / 64, 63);
        __m128i cr_sums = _mm_setzero_si128(), lf_sums = _mm_setzero_si128();
        for (const unsigned char* stop = p + 64 * blocks; p < stop; p += 64) {
            __m128i bytes[4];
            std::uint64_t block_crs = 0;
            for (int i = 0; i < 4; ++i) {
                bytes[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
                const __m128i cr = _mm_cmpeq_epi8(bytes[i], cr_bytes);
                cr_sums = _mm_sub_epi8(cr_sums, cr);
                lf_sums = _mm_sub_epi8(lf_sums, _mm_cmpeq_epi8(bytes[i], lf_bytes));
                block_crs |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(cr))} << (16 * i);
            }
            if (block_crs == 0) continue;
            // With a proof to tell, only CRs that the opener follows are passed unseen.
            if (usual >= 0 && (proof == nullptr || usual == proof->opener())) {
                std::uint64_t usual_mask = 0;
                for (int i = 0; i < 4; ++i)
                    usual_mask |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes[i], usual_bytes)))}
                                  << (16 * i);
                if (((block_crs << 1) & ~usual_mask) == 0 && (block_crs >> 63 == 0 || p[64] == usual)) {
                    if (usual == '\n') crlfs += bit_count(block_crs);
                    continue;
                }
            }
            // The block's first CR is number `place` of the file.
            std::int64_t place = proof ? crs + byte_sums(cr_sums) - bit_count(block_crs) : 0;
            for (std::uint64_t left = block_crs; left != 0; left &= left - 1) {
                const unsigned char next = p[std::countr_zero(left) + 1];
                after_cr[next] = true;
                crlfs += next == '\n';
                usual = next;
                if (proof) proof->follows(place++, next);
            }
            usual_bytes = _mm_set1_epi8(static_cast<char>(usual));
        }
        crs += byte_sums(cr_sums);
        lfs += byte_sums(lf_sums);
    }
#endif
    lfs += count_byte(p, end, '\n');
    for (const unsigned char* cr; (cr = find_byte(p, end, eol_char)) != end; p = cr + 1) {
        ++crs;
        if (cr + 1 == end) break;
        after_cr.set(cr[1]);
        crlfs += cr[1] == '\n';
        if (proof) proof->follows(crs - 1, cr[1]);
    }
}

CodeSurvey CodeSurvey::then(const CodeSurvey& next) const
{
    CodeSurvey joined;
    joined.crs = crs + next.crs;
    joined.lfs = lfs + next.lfs;
    joined.crlfs = crlfs + next.crlfs + (last == eol_char && next.first == '\n');
    joined.size = size + next.size;
    joined.first = first >= 0 ? first : next.first;
    joined.last = next.last >= 0 ? next.last : last;
    joined.after_cr = after_cr | next.after_cr;
    if (last == eol_char && next.first >= 0) joined.after_cr.set(static_cast<std::size_t>(next.first));
    joined.error = error != 0 ? error : next.error;
    return joined;
}

TextSurvey survey_text(ByteReader& reader, std::int64_t limit)
{
    TextSurvey survey;
    while (std::size_t got = reader.fill_up_to(limit - survey.size)) survey.add(reader.data(), reader.data() + got);
    survey.error = reader.error();
    return survey;
}

CodeSurvey survey_code(ByteReader& reader, std::int64_t limit)
{
    CodeSurvey survey;
    while (std::size_t got = reader.fill_up_to(limit - survey.size)) survey.add(reader.data(), reader.data() + got);
    survey.error = reader.error();
    return survey;
}

std::bitset<256> CodeSurvey::piece_start_bytes(bool every_cr_ends_a_piece) const
{
    std::bitset<256> starts = after_cr;
    if (first >= 0) starts.set(static_cast<std::size_t>(first));
    // Where every CR ends a piece, a CR at the start of one ends it empty: it begins with
    // nothing. Where pieces hold CRs, a piece may begin with the first of them.
    if (every_cr_ends_a_piece) starts.reset(eol_char);
    return starts;
}

PairSurvey survey_pair(const TextSurvey& text, const CodeSurvey& code)
{
    PairSurvey survey;
    survey.text = text;
    survey.code = code;
    if (code.crs == text.markers && (code.last == -1 || code.last == eol_char)) {
        survey.mode = PairMode::pieces_without_crs;
        return survey;
    }
    // Read with the CRs before each marker as its piece's own, every marker takes as many
    // CRs of the code file as stand before it, and one more as the terminator. The CRs left
    // over belong to a cut-off piece and stand, mirrored, at the end of the text.
    std::int64_t cut_off_crs = code.crs - text.markers - text.crs_before_markers;
    if (cut_off_crs >= 0 && cut_off_crs <= text.final_crs) {
        survey.mode = PairMode::crs_in_pieces;
        survey.cut_off_crs = cut_off_crs;
    }
    return survey;
}

} // namespace detag
