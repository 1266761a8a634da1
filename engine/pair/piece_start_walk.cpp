#include "piece_start_walk.h"

#include "byte_io.h"
#include "byte_search.h"
#include "detag/pair_format.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>

namespace detag {

namespace {

std::uint64_t low_bits(unsigned n) { return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1; }

// Bit i set where p[i] == value, for the n bytes at p (64 at most).
inline std::uint64_t mask_of(const unsigned char* p, unsigned n, unsigned char value)
{
#if defined(__SSE2__)
    if (n == 64) return byte_mask64(p, value);
#endif
    std::uint64_t mask = 0;
    for (unsigned i = 0; i < n; ++i) mask |= std::uint64_t{p[i] == value} << i;
    return mask;
}

// The code file walked CR by CR, a block of 64 bytes at a time; each buffer read is counted
// into `survey` as it comes.
class CrWalk {
public:
    CrWalk(int fd, CodeSurvey& survey) : survey_(survey) { reader_.attach(fd, 0); }

    // Reads the first buffer. False at the end of the file or on an error.
    bool start() { return refill(); }
    const unsigned char* data() const { return reader_.data(); }
    std::size_t size() const { return size_; }

    // The byte at the place reached, -1 at the end of the file.
    int byte_here()
    {
        if (place_ == size_ && !refill()) return -1;
        return reader_.data()[place_];
    }

    // Moves past the next `count` CRs (one at least). False when the file ends first.
    bool skip(std::int64_t count)
    {
        for (;;) {
            if (crs_ == 0) {
                if (!next_block()) return false;
                continue;
            }
            if (count > 1) {
                const unsigned here = bit_count(crs_);
                if (count > here) {
                    count -= here;
                    crs_ = 0;
                    continue;
                }
                for (; count > 1; --count) crs_ &= crs_ - 1;
            }
            place_ = block_ + static_cast<std::size_t>(std::countr_zero(crs_)) + 1;
            crs_ &= crs_ - 1;
            return true;
        }
    }

    // Moves past `count` pieces that hold no CR, noting the first byte of each in `starts`.
    // Where every piece that the rest of a block's CRs end begins with the byte just noted
    // (the markup's opener, as a rule), one mask of that byte tells so, and they are passed
    // at once: their first byte is noted already, with an earlier ordinal. False when the
    // file ends first.
    bool pass_plain_pieces(std::int64_t count, PieceStarts& starts, std::int64_t& ordinal)
    {
        while (count > 0) {
            int first = byte_here();
            if (first < 0) return false;
            if (first == eol_char) first = -1; // an empty piece
            starts.add(first, ++ordinal);
            if (!skip(1)) return false;
            if (--count == 0 || first < 0 || crs_ == 0) continue;
            const auto here = static_cast<std::int64_t>(bit_count(crs_));
            if (here > count) continue;
            // The pieces begin at the place reached and after each CR left but the last.
            const unsigned last = 63 - static_cast<unsigned>(std::countl_zero(crs_));
            const std::uint64_t piece_starts = std::uint64_t{1} << (place_ - block_) | (crs_ & ~(std::uint64_t{1} << last)) << 1;
            if ((piece_starts & ~mask_of(reader_.data() + block_, block_size_, static_cast<unsigned char>(first))) != 0)
                continue;
            ordinal += here;
            count -= here;
            place_ = block_ + last + 1;
            crs_ = 0;
        }
        return true;
    }

    // The CRs from the place reached to the end of the file, which is counted to its end.
    std::int64_t crs_left()
    {
        std::int64_t crs = bit_count(crs_);
        crs += count_byte(reader_.data() + block_ + block_size_, reader_.data() + size_, eol_char);
        while (refill()) crs += count_byte(reader_.data(), reader_.data() + size_, eol_char);
        return crs;
    }
    // Counts the rest of the file.
    void finish()
    {
        while (refill()) {
        }
    }
    int error() const { return reader_.error(); }

private:
    bool refill()
    {
        if (ended_) return false;
        size_ = reader_.fill();
        ended_ = size_ == 0;
        survey_.add(reader_.data(), reader_.data() + size_);
        place_ = block_ = block_size_ = 0;
        crs_ = 0;
        return size_ > 0;
    }
    bool next_block()
    {
        block_ += block_size_;
        if (block_ == size_ && !refill()) return false;
        block_size_ = static_cast<unsigned>(std::min<std::size_t>(64, size_ - block_));
        crs_ = mask_of(reader_.data() + block_, block_size_, eol_char);
        return true;
    }

    CodeSurvey& survey_;
    ByteReader reader_;
    bool ended_ = false;    // the end of the file, or a failed read
    std::size_t size_ = 0;  // bytes in the buffer
    std::size_t place_ = 0; // right after the last CR passed
    std::size_t block_ = 0; // the block whose CRs are in crs_
    unsigned block_size_ = 0;
    std::uint64_t crs_ = 0; // the CRs of the block not passed yet
};

// The pieces of the markers in a block of the text file: each holds the CRs right before
// its marker, back into the blocks before when they reach the start of this one
// (`held_crs`, updated for the next block). The pieces of blocks whose markers have no CRs
// before them are only counted (`plain`), and passed in one go before the next block that
// has such a marker, or at the end: most blocks are so, and the code file is then walked by
// its own blocks, not the text's. False when the code file ends first.
bool walk_block(const unsigned char* block, unsigned n, std::int64_t& held_crs, std::int64_t& plain,
                std::int64_t& ordinal, CrWalk& code, PieceStarts& starts)
{
    const std::uint64_t crs = mask_of(block, n, eol_char);
    const std::uint64_t block_markers = mask_of(block, n, fake_eol_char);
    // Most blocks have no marker with CRs right before it: their pieces hold none.
    const bool runs = (block_markers & crs << 1) != 0 || ((block_markers & 1) != 0 && held_crs > 0);
    if (!runs) {
        plain += bit_count(block_markers);
    } else if (plain > 0) {
        if (!code.pass_plain_pieces(plain, starts, ordinal)) return false;
        plain = 0;
    }
    for (std::uint64_t markers = runs ? block_markers : 0; markers != 0; markers &= markers - 1) {
        const auto bit = static_cast<unsigned>(std::countr_zero(markers));
        const std::uint64_t others = ~crs & low_bits(bit);
        const std::int64_t piece_crs = others == 0 ? bit + held_crs : bit - 1 - (63 - std::countl_zero(others));
        int first = code.byte_here();
        if (first < 0) return false;
        if (piece_crs == 0 && first == eol_char) first = -1; // an empty piece
        if (!code.skip(piece_crs + 1)) return false;
        starts.add(first, ++ordinal);
    }
    const std::uint64_t others = ~crs & low_bits(n);
    held_crs = others == 0 ? held_crs + n : n - 1 - (63 - std::countl_zero(others));
    return true;
}

} // namespace

namespace {

// The counting pass with the walk: the code file counted as the walk goes, the text read
// again alongside.
PairSurvey walk_pieces(int text_fd, int code_fd, ByteReader& text, const TextSurvey& text_survey)
{
    CodeSurvey code_survey;
    CrWalk code(code_fd, code_survey);
    bool walking = text_survey.error == 0 && code.start();
    auto starts = std::make_shared<PieceStarts>();
    std::int64_t held_crs = 0, plain = 0, ordinal = 0;
    if (walking) {
        text.attach(text_fd, 0);
        while (std::size_t got = walking ? text.fill() : 0)
            for (std::size_t at = 0; walking && at < got; at += 64)
                walking = walk_block(text.data() + at, static_cast<unsigned>(std::min<std::size_t>(64, got - at)),
                                     held_crs, plain, ordinal, code, *starts);
        walking = walking && (plain == 0 || code.pass_plain_pieces(plain, *starts, ordinal));
    }
    std::int64_t rest_crs = -1;
    if (walking && !text.failed()) {
        starts->add_cut_off(code.byte_here());
        rest_crs = code.crs_left();
    } else {
        code.finish();
    }
    code_survey.error = code.error();
    PairSurvey survey = survey_pair(text_survey, code_survey);
    if (rest_crs >= 0 && rest_crs == survey.cut_off_crs && !survey.read_failed()) survey.walked_starts = std::move(starts);
    return survey;
}

} // namespace

PairSurvey count_and_walk(int text_fd, int code_fd, PieceStartsFound* found)
{
    ByteReader text;
    text.attach(text_fd, 0);
    HeldCrs held;
    TextSurvey text_survey;
    text_survey.held = &held;
    while (std::size_t got = text.fill()) text_survey.add(text.data(), text.data() + got);
    text_survey.error = text.error();
    text_survey.held = nullptr;
    if (found) *found = PieceStartsFound::not_walked;
    // Only pieces that hold CRs (CRs right before markers in the text) are read as
    // crs_in_pieces.
    if (text_survey.crs_before_markers == 0) {
        ByteReader code;
        code.attach(code_fd, 0);
        return survey_pair(text_survey, survey_code(code));
    }
    // As a rule the code file's count proves the pieces' first bytes: then the text is not
    // read again, nor the pieces walked.
    if (!held.overflowed && text_survey.error == 0) {
        PieceStartProof proof(held, text_survey.markers + text_survey.crs_before_markers);
        ByteReader code;
        code.attach(code_fd, 0);
        CodeSurvey code_survey;
        code_survey.proof = &proof;
        while (std::size_t got = code.fill()) code_survey.add(code.data(), code.data() + got);
        code_survey.error = code.error();
        if (code_survey.last == eol_char) proof.follows(code_survey.crs - 1, -1);
        code_survey.proof = nullptr;
        PairSurvey survey = survey_pair(text_survey, code_survey);
        if (survey.read_failed() || survey.mode != PairMode::crs_in_pieces) return survey;
        if (!proof.failed()) {
            auto starts = std::make_shared<PieceStarts>();
            starts->add(proof.opener(), 1);
            if (proof.partner_ordinal() != 0) starts->add(proof.partner(), proof.partner_ordinal());
            starts->add_cut_off(proof.cut_off());
            survey.walked_starts = std::move(starts);
            if (found) *found = PieceStartsFound::by_counts;
            return survey;
        }
    }
    PairSurvey survey = walk_pieces(text_fd, code_fd, text, text_survey);
    if (found && survey.walked_starts) *found = PieceStartsFound::by_walk;
    return survey;
}

} // namespace detag
