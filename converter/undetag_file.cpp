#include "build_settings.h"
#include "byte_search.h"
#include "code_cursor.h"
#include "engines.h"
#include "output_files.h"
#include "pair_notes.h"
#include "pair_survey.h"
#include "progress.h"

#include <string>
#include <sys/stat.h>

namespace detag {

namespace {

enum class Outcome { rebuilt, changed, read_failed, write_failed };

// What the interleaving pass read, for the checks that follow it.
struct Interleaved {
    PieceStarts starts;
    std::int64_t cut_off_bytes = 0; // the code after the last piece
};

// The interleaving pass: the text, with the next piece of the code file at each marker.
Outcome interleave(int text_fd, int code_fd, ByteWriter& out, const PairSurvey& survey, Interleaved& read)
{
    const bool crs_in_pieces = survey.mode == PairMode::crs_in_pieces;
    ByteReader text;
    text.attach(text_fd);
    CodeCursor code(code_fd);
    Progress progress(survey.text.size + survey.code.size);
    std::int64_t held_crs = 0; // text CRs that may belong to the next piece
    std::int64_t ordinal = 0;  // markers met
    auto put_crs = [&out](std::int64_t n) {
        while (n-- > 0) out.put(eol_char);
    };

    while (std::size_t got = text.fill()) {
        const unsigned char* p = text.data();
        const unsigned char* end = p + got;
        for (;;) {
            const unsigned char* stop = find_byte(p, end, fake_eol_char);
            const bool marker = stop != end;
            auto size = static_cast<std::size_t>(stop - p);
            if (crs_in_pieces) {
                std::size_t crs = trailing_crs(p, stop);
                if (crs < size) {
                    put_crs(held_crs);
                    out.put(p, size - crs);
                    held_crs = 0;
                }
                held_crs += static_cast<std::int64_t>(crs);
            } else {
                out.put(p, size);
            }
            progress.advance(static_cast<std::int64_t>(size));
            if (!marker) break;
            progress.idle_step();
            std::int64_t piece = code.take_piece(held_crs, &out);
            if (piece < 0) return code.failed() ? Outcome::read_failed : Outcome::changed;
            read.starts.add(code.first_byte(), ++ordinal);
            held_crs = 0;
            progress.advance(piece);
            p = stop + 1;
        }
        if (out.failed()) return Outcome::write_failed;
    }
    if (text.failed()) return Outcome::read_failed;
    put_crs(held_crs - survey.cut_off_crs);
    std::int64_t crs = 0;
    std::int64_t rest = code.take_rest(&out, crs);
    read.starts.add(code.first_byte(), ordinal + 1);
    read.cut_off_bytes = rest;
    progress.advance(rest);
    if (code.failed()) return Outcome::read_failed;
    if (crs != survey.cut_off_crs) return Outcome::changed;
    return Outcome::rebuilt;
}

std::int64_t file_size(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

} // namespace

void undetag_file(RunState& run)
{
    run.text_file_name = make_file_name(run.source_file_name, "ttt");
    run.code_file_name = make_file_name(run.source_file_name, "ccc");
    run.wp_file_name = make_file_name(run.source_file_name, "dtg");

    // Counting pass.
    PairSurvey survey;
    {
        FileHandle code(open_regular_file(run.code_file_name.c_str()));
        if (code.get() < 0) return fail(run, data_not_opened);
        FileHandle text(open_regular_file(run.text_file_name.c_str()));
        if (text.get() < 0) return fail(run, data_not_opened);
        if (BuildSettings::progress_before_search) emit_channel_progress(0);
        emit_message("\nSearching for smileys...", "Searching for smileys...", false);
        survey = survey_pair(survey_text(text.get()), survey_code(code.get()));
    }
    if (survey.read_failed()) return fail(run, data_not_read);
    if (survey.text.markers > BuildSettings::max_markers) return fail(run, data_too_large);
    run.fake_eol_count = survey.text.markers;
    emit_marker_count(run.fake_eol_count);
    if (survey.mode == PairMode::mismatch) {
        explain_refused_pair(run, survey);
        return fail(run, data_mismatch);
    }

    // Opening pass.
    FileHandle text(open_regular_file(run.text_file_name.c_str()));
    FileHandle code(open_regular_file(run.code_file_name.c_str()));
    if (text.get() < 0 || code.get() < 0) return fail(run, data_not_opened);
    emit_name("\nReading code: ", "Reading code: ", run.code_file_name);
    emit_name("\nReading text: ", "Reading text: ", run.text_file_name);
    run.read_text_length = file_size(text.get());
    run.read_code_length = file_size(code.get());
    if (run.read_text_length != survey.text.size || run.read_code_length != survey.code.size)
        return fail(run, data_mismatch); // changed since they were counted

    OutputFile rebuilt;
    if (!rebuilt.create(run.wp_file_name)) return fail(run, rebuilt_not_opened);
    emit_name("\nUnDETAGing file: ", "UnDETAGing file: ", run.source_file_name);
    emit_name("\nCreating file: ", "Creating file: ", run.wp_file_name);
    emit_progress(0, "\n  0 %");

    // Interleaving pass.
    Interleaved read;
    switch (interleave(text.get(), code.get(), rebuilt.out(), survey, read)) {
    case Outcome::rebuilt: break;
    case Outcome::changed: return fail(run, data_mismatch);
    case Outcome::read_failed: return fail(run, data_not_read);
    case Outcome::write_failed: return fail(run, rebuilt_not_written);
    }
    if (!rebuilt.finish() || !commit_all({&rebuilt})) return fail(run, rebuilt_not_written);
    set_normal_attributes(run.wp_file_name);
    warn_doubtful_pieces(run, read.starts, survey.text.markers, read.cut_off_bytes);
}

} // namespace detag
