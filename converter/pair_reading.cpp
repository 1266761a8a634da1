/*
 * Puts a document together again from its text file and its code file, in two passes. survey_pair
 * counts markers and CRs in both, and decide_reading concludes from the counts how the CRs before
 * markers are to be read. interleave_pair then copies the text and puts the next piece of the code
 * file, fetched by a CodeCursor, in place of each marker. Either pass can be handed to its
 * parallel version. The second pass relies on the survey, and returns changed when the files no
 * longer agree with it.
 */
#include "pair_reading.h"

#include "byte_search.h"
#include "engine_settings.h"
#include "pair_ranges.h"
#include "parallel_rebuild.h"
#include "progress.h"
#include "run_state.h"

#include <algorithm>
#include <sys/stat.h>

namespace detag {

namespace {

// The number of CRs that end [begin, end).
std::size_t trailing_crs(const unsigned char* begin, const unsigned char* end)
{
    const unsigned char* p = end;
    while (p > begin && p[-1] == eol_char) --p;
    return static_cast<std::size_t>(end - p);
}

// Gives 0 once the range is used up, so the callers' loops stop at a limit just as they do at the
// end of the file.
std::size_t fill_up_to(ByteReader& reader, std::int64_t left)
{
    return left <= 0 ? 0 : reader.fill(static_cast<std::size_t>(std::min<std::int64_t>(left, io_buffer_size)));
}

std::int64_t file_size(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

} // namespace

// Can be called for one buffer after another: final_crs carries a run of CRs over the edge between
// them. For "ab", two CRs, a marker and one CR, it adds 2 to crs_before_markers and leaves
// final_crs at 1.
void TextCounts::add(const unsigned char* p, const unsigned char* end)
{
    size += end - p;
    for (;;) {
        const unsigned char* stop = find_byte(p, end, fake_eol_char);
        const std::size_t crs = trailing_crs(p, stop);
        // A stretch of nothing but CRs, or an empty one, lengthens the run carried in; any other
        // byte in it starts the count afresh.
        if (crs == static_cast<std::size_t>(stop - p)) {
            final_crs += static_cast<std::int64_t>(crs);
        } else {
            final_crs = static_cast<std::int64_t>(crs);
            only_crs = false;
        }
        if (stop == end) return;
        // Nothing but CRs came before this first marker, so its run may have begun in the range
        // before this one.
        if (markers == 0 && only_crs) first_run_open = true;
        ++markers;
        crs_before_markers += final_crs;
        final_crs = 0;
        only_crs = false;
        p = stop + 1;
    }
}

TextCounts count_text(ByteReader& reader, std::int64_t limit)
{
    TextCounts counts;
    while (std::size_t got = fill_up_to(reader, limit - counts.size)) counts.add(reader.data(), reader.data() + got);
    counts.failed = reader.failed();
    return counts;
}

CodeCounts count_code(ByteReader& reader, std::int64_t limit)
{
    CodeCounts counts;
    while (std::size_t got = fill_up_to(reader, limit - counts.size)) {
        counts.crs += count_byte(reader.data(), reader.data() + got, eol_char);
        counts.size += static_cast<std::int64_t>(got);
        // got is at least 1 here, so the index is valid; an empty file leaves last at -1.
        counts.last = reader.data()[got - 1];
    }
    counts.failed = reader.failed();
    return counts;
}

PairSurvey decide_reading(const TextCounts& text, const CodeCounts& code)
{
    PairSurvey survey;
    survey.markers = text.markers;
    survey.text_bytes = text.size;
    survey.code_bytes = code.size;
    survey.read_failed = text.failed || code.failed;
    // Here each CR in the code file is a terminator: there are as many as markers, and no bytes
    // follow the last one. An empty code file fits when the text has no markers.
    if (code.crs == text.markers && (code.last == -1 || code.last == eol_char)) {
        survey.mode = PairMode::pieces_without_crs;
        return survey;
    }
    // Read with the CRs before each marker as its piece's own, every marker takes as many
    // CRs of the code file as stand before it, and one more as the terminator. The CRs left
    // over belong to a cut-off piece and stand, mirrored, at the end of the text.
    std::int64_t cut_off_crs = code.crs - text.markers - text.crs_before_markers;
    // With 2 markers, 3 CRs before them and 6 CRs in the code, 6 - 2 - 3 leaves 1, which must be
    // found among the CRs that end the text. A negative or larger remainder fits neither reading,
    // and the survey keeps its initial mode.
    if (cut_off_crs >= 0 && cut_off_crs <= text.final_crs) {
        survey.mode = PairMode::crs_in_pieces;
        survey.cut_off_crs = cut_off_crs;
    }
    return survey;
}

PairSurvey survey_pair(int text_fd, int code_fd)
{
    const std::int64_t text_size = file_size(text_fd), code_size = file_size(code_fd);
    if (shares_pair(text_size, code_size, engine_settings()))
        return survey_pair_in_parallel(text_fd, code_fd, text_size, code_size, engine_settings());
    ByteReader text, code;
    text.attach(text_fd);
    code.attach(code_fd);
    const TextCounts text_counts = count_text(text, INT64_MAX);
    return decide_reading(text_counts, count_code(code, INT64_MAX));
}

bool CodeCursor::refill()
{
    size_ = reader_.fill();
    pos_ = 0;
    return size_ > 0;
}

// With k = 1 and a code file of "a", CR, "b", CR, "c", this writes "a", CR, "b", returns 4 and
// leaves "c" for the next call.
std::int64_t CodeCursor::take_piece(std::int64_t k, ByteWriter& out)
{
    std::int64_t consumed = 0;
    for (;;) {
        // The result is -1 for a read error as well, so the caller has to ask failed() to tell the
        // two apart. Part of the piece may have been written by then.
        if (pos_ == size_ && !refill()) return -1;
        const unsigned char* start = reader_.data() + pos_;
        const unsigned char* cr = find_byte(start, reader_.data() + size_, eol_char);
        // No CR in the rest of the buffer means that the piece goes on in the next one; k stays as
        // it is.
        if (cr == reader_.data() + size_) {
            out.put(start, size_ - pos_);
            consumed += static_cast<std::int64_t>(size_ - pos_);
            pos_ = size_;
            continue;
        }
        auto through = static_cast<std::size_t>(cr - start) + 1;
        pos_ += through;
        consumed += static_cast<std::int64_t>(through);
        if (k-- == 0) {
            out.put(start, through - 1);
            return consumed;
        }
        out.put(start, through);
    }
}

std::int64_t CodeCursor::take_rest(ByteWriter& out, std::int64_t& cr_count)
{
    std::int64_t consumed = 0;
    cr_count = 0;
    // Begins with what take_piece left in the buffer, before anything more is read.
    while (pos_ < size_ || refill()) {
        const unsigned char* p = reader_.data() + pos_;
        const unsigned char* end = reader_.data() + size_;
        out.put(p, size_ - pos_);
        consumed += static_cast<std::int64_t>(size_ - pos_);
        cr_count += count_byte(p, end, eol_char);
        pos_ = size_;
    }
    return consumed;
}

// In the crs_in_pieces mode the CRs before a marker repeat those inside its piece, so they are
// held back and counted, and take_piece writes them from the code file. In the other mode the text
// is copied as it stands.
template <class Steps>
InterleaveOutcome interleave_range(ByteReader& text, std::int64_t text_bytes, CodeCursor& code, ByteWriter& out,
                                   const PairSurvey& survey, std::int64_t held_crs, bool last, Steps& steps)
{
    const bool crs_in_pieces = survey.mode == PairMode::crs_in_pieces;
    auto put_crs = [&out](std::int64_t n) {
        while (n-- > 0) out.put(eol_char);
    };

    std::int64_t left = text_bytes;
    while (std::size_t got = fill_up_to(text, left)) {
        left -= static_cast<std::int64_t>(got);
        const unsigned char* p = text.data();
        const unsigned char* end = p + got;
        for (;;) {
            const unsigned char* stop = find_byte(p, end, fake_eol_char);
            const bool marker = stop != end;
            auto size = static_cast<std::size_t>(stop - p);
            if (crs_in_pieces) {
                std::size_t crs = trailing_crs(p, stop);
                // Another byte shows that the CRs held so far were plain text, so they go out
                // ahead of it. If one buffer ends in "x", CR and the next begins with "y", the CR
                // is written just before "y".
                if (crs < size) {
                    put_crs(held_crs);
                    out.put(p, size - crs);
                    held_crs = 0;
                }
                held_crs += static_cast<std::int64_t>(crs);
            } else {
                out.put(p, size);
            }
            steps.advance(static_cast<std::int64_t>(size));
            if (!marker) break;
            steps.idle_step();
            // The number of CRs held tells how many CRs lie inside this piece before its
            // terminator.
            std::int64_t piece = code.take_piece(held_crs, out);
            if (piece < 0) return code.failed() ? InterleaveOutcome::read_failed : InterleaveOutcome::changed;
            held_crs = 0;
            steps.advance(piece);
            p = stop + 1;
        }
        // Checked once for each buffer rather than after each write.
        if (out.failed()) return InterleaveOutcome::write_failed;
    }
    if (text.failed()) return InterleaveOutcome::read_failed;
    // A range in the middle must have used up all its bytes; running short means that the text
    // file shrank since the survey.
    if (!last) return left == 0 ? InterleaveOutcome::rebuilt : InterleaveOutcome::changed;
    // The CRs that mirror the cut-off piece are left out, because the rest of the code file brings
    // its own. With 3 held and cut_off_crs at 1, 2 are written.
    put_crs(held_crs - survey.cut_off_crs);
    std::int64_t crs = 0;
    std::int64_t rest = code.take_rest(out, crs);
    steps.advance(rest);
    if (code.failed()) return InterleaveOutcome::read_failed;
    // Compares the rest of the code file with the survey once more; by now the output has been
    // written, so the caller must heed the result.
    if (crs != survey.cut_off_crs) return InterleaveOutcome::changed;
    return InterleaveOutcome::rebuilt;
}

// The template's body is in this file, so the StepCount form has to be instantiated here for use
// elsewhere; the call in interleave_pair brings about the Progress form.
template InterleaveOutcome interleave_range(ByteReader&, std::int64_t, CodeCursor&, ByteWriter&, const PairSurvey&,
                                            std::int64_t, bool, StepCount&);

InterleaveOutcome interleave_pair(int text_fd, int code_fd, ByteWriter& out, const PairSurvey& survey)
{
    if (survey.chunks) return interleave_in_parallel(text_fd, code_fd, out, survey, engine_settings());
    ByteReader text;
    text.attach(text_fd);
    CodeCursor code;
    code.start(code_fd);
    // Steps are bytes taken from both files, terminators included; markers pass as idle steps, so
    // the steps fall short of this total by the number of markers.
    Progress progress(survey.text_bytes + survey.code_bytes);
    return interleave_range(text, INT64_MAX, code, out, survey, 0, true, progress);
}

} // namespace detag
