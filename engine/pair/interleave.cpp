/*
 * Rebuilds a document by copying the text file's runs to the output and putting the next code
 * piece in place of each marker. One loop, interleave_range, does this for a whole file or for one
 * range of it, with the survey of the counting pass deciding how CRs before a marker are read. The
 * counts of that pass are compared again on the way, so a pair that no longer matches them ends as
 * changed. Output is written as reading goes on, so any outcome but rebuilt can leave part of a
 * document in it.
 */
#include "interleave.h"

#include "byte_search.h"
#include "detag/pair_format.h"
#include "detag/engine.h"
#include "parallel_rebuild.h"
#include "progress.h"
#include "detag/pair_format.h"

#include <algorithm>

namespace detag {

namespace {

InterleaveOutcome unreadable(Interleaved& read, bool text, int error)
{
    read.text_unread = text;
    read.read_error = error;
    return InterleaveOutcome::read_failed;
}

} // namespace

template <class Output, class Steps>
InterleaveOutcome interleave_range(ByteReader& text, CodeCursor& code, Output& out, const PairSurvey& survey,
                                   const TextRange& range, Interleaved& read, Steps& steps)
{
    const bool crs_in_pieces = survey.mode == PairMode::crs_in_pieces;
    std::int64_t held_crs = range.held_crs; // text CRs that may belong to the next piece
    std::int64_t ordinal = range.markers_before; // markers met
    auto put_crs = [&out](std::int64_t n) {
        while (n-- > 0) out.put(eol_char);
    };

    const bool reads_text = survey.expected_opener != PairSurvey::unknown_opener;
    const std::vector<unsigned char> openers = reads_text ? markup_openers(survey.expected_opener) : std::vector<unsigned char>{};

    std::int64_t left = range.bytes;
    while (std::size_t got = text.fill_up_to(left)) {
        const unsigned char* p = text.data();
        const unsigned char* end = p + got;
        // Must run before `left` is reduced, since the buffer's file offset comes from it: with
        // offset 1000, bytes 500 and left 200, the buffer starts at 1300.
        if (reads_text) read.text.add(p, end, range.offset + (range.bytes - left), openers);
        left -= static_cast<std::int64_t>(got);
        for (;;) {
            const unsigned char* stop = find_byte(p, end, fake_eol_char);
            const bool marker = stop != end;
            auto size = static_cast<std::size_t>(stop - p);
            if (crs_in_pieces) {
                std::size_t crs = trailing_crs(p, stop);
                // Any other byte after the held CRs proves them part of the run, so they are
                // written first. A stretch of CRs alone only adds to them, which carries the count
                // across buffer ends. For "ab", CR, CR, marker: "ab" is written, 2 are held, and
                // take_piece(2) ends at the third CR in the code.
                if (crs < size) {
                    put_crs(held_crs);
                    put_run(out, p, size - crs, end);
                    held_crs = 0;
                }
                held_crs += static_cast<std::int64_t>(crs);
            } else {
                put_run(out, p, size, end);
            }
            steps.advance(static_cast<std::int64_t>(size));
            if (!marker) break;
            steps.idle_step();
            std::int64_t piece = code.take_piece(held_crs, writer_of(out));
            if (piece < 0) return code.failed() ? unreadable(read, false, code.error()) : InterleaveOutcome::changed;
            read.starts.add(code.first_byte(), ++ordinal);
            held_crs = 0;
            steps.advance(piece);
            p = stop + 1;
        }
        if (out.failed()) return InterleaveOutcome::write_failed;
    }
    // The loop ends alike at the end of the file and on a failed read; only this tells them apart.
    if (text.failed()) return unreadable(read, true, text.error());
    // A range meets the markers the counting pass found in it, or the file changed since.
    if (!range.last) return left == 0 && ordinal == range.markers_after ? InterleaveOutcome::rebuilt : InterleaveOutcome::changed;
    // Held CRs beyond those of the cut-off piece belong to the last run: with 3 held and 1 in the
    // cut-off piece, 2 are written here and the third comes with the code.
    put_crs(held_crs - survey.cut_off_crs);
    std::int64_t crs = 0;
    std::int64_t rest = code.take_rest(writer_of(out), crs);
    read.starts.add_cut_off(code.first_byte());
    read.cut_off_bytes = rest;
    steps.advance(rest);
    // Asked before the CRs are compared, as a read broken off could otherwise pass for a changed
    // file.
    if (code.failed()) return unreadable(read, false, code.error());
    if (crs != survey.cut_off_crs) return InterleaveOutcome::changed;
    return InterleaveOutcome::rebuilt;
}

template InterleaveOutcome interleave_range(ByteReader&, CodeCursor&, ByteWriter&, const PairSurvey&, const TextRange&,
                                            Interleaved&, StepCount&);
template InterleaveOutcome interleave_range(ByteReader&, CodeCursor&, NoOutput&, const PairSurvey&, const TextRange&,
                                            Interleaved&, StepCount&);

InterleaveOutcome interleave_pair(int text_fd, int code_fd, ByteWriter& out, const PairSurvey& survey,
                                  Interleaved& read, EngineReports& reports)
{
    if (survey.ranges) return interleave_in_parallel(text_fd, code_fd, out, survey, read, engine_settings(), reports);
    return interleave_alone(text_fd, code_fd, out, survey, read, reports);
}

InterleaveOutcome interleave_alone(int text_fd, int code_fd, ByteWriter& out, const PairSurvey& survey,
                                   Interleaved& read, EngineReports& reports)
{
    // From the start, whatever the counting pass left the descriptors' positions at.
    ByteReader text;
    text.attach(text_fd, 0);
    CodeCursor code(code_fd, 0);
    Progress progress(survey.text.size + survey.code.size, reports);
    return interleave_range(text, code, out, survey, TextRange{}, read, progress);
}

} // namespace detag
