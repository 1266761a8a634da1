#include "build_settings.h"
#include "byte_search.h"
#include "engines.h"
#include "messages.h"
#include "output_files.h"
#include "progress.h"
#include "report.h"
#include "run_state.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace detag {

namespace {

// The code file read piece by piece: each piece runs to a CR, its terminator.
class CodeCursor {
public:
    explicit CodeCursor(int fd) { reader_.attach(fd); }

    bool failed() const { return reader_.failed(); }
    int error() const { return reader_.error(); }

    // Consumes the bytes up to and including the (k+1)-th CR: a piece holding k CRs, and
    // its terminator. Writes the piece without the terminator to `out` when given. Returns
    // the bytes consumed, or -1 when the file ends first.
    std::int64_t take_piece(std::int64_t k, ByteWriter* out)
    {
        std::int64_t consumed = 0;
        for (;;) {
            if (pos_ == size_ && !refill()) return -1;
            const unsigned char* start = reader_.data() + pos_;
            const unsigned char* cr = find_byte(start, reader_.data() + size_, eol_char);
            if (cr == reader_.data() + size_) {
                if (out) out->put(start, size_ - pos_);
                consumed += static_cast<std::int64_t>(size_ - pos_);
                pos_ = size_;
                continue;
            }
            auto through = static_cast<std::size_t>(cr - start) + 1;
            pos_ += through;
            consumed += static_cast<std::int64_t>(through);
            if (k-- == 0) {
                if (out) out->put(start, through - 1);
                return consumed;
            }
            if (out) out->put(start, through);
        }
    }

    // Consumes the rest of the file, writing it to `out` when given. Returns the bytes
    // consumed; `cr_count` receives the number of CRs among them.
    std::int64_t take_rest(ByteWriter* out, std::int64_t& cr_count)
    {
        std::int64_t consumed = 0;
        cr_count = 0;
        while (pos_ < size_ || refill()) {
            const unsigned char* p = reader_.data() + pos_;
            const unsigned char* end = reader_.data() + size_;
            if (out) out->put(p, size_ - pos_);
            consumed += static_cast<std::int64_t>(size_ - pos_);
            cr_count += count_byte(p, end, eol_char);
            pos_ = size_;
        }
        return consumed;
    }

private:
    bool refill()
    {
        size_ = reader_.fill();
        pos_ = 0;
        return size_ > 0;
    }

    ByteReader reader_;
    std::size_t pos_ = 0;
    std::size_t size_ = 0;
};

// The number of CRs that end [begin, end).
std::size_t trailing_crs(const unsigned char* begin, const unsigned char* end)
{
    const unsigned char* p = end;
    while (p > begin && p[-1] == eol_char) --p;
    return static_cast<std::size_t>(end - p);
}

// How a pair is read back.
enum class PairMode {
    pieces_without_crs, // as many CRs in the code file as markers: every CR ends a piece
    crs_in_pieces,      // the CRs before a marker in the text belong to its piece
    mismatch,           // neither reading takes both files to their ends
};

struct PairSurvey {
    std::int64_t markers = 0;
    std::int64_t text_bytes = 0;
    std::int64_t code_bytes = 0;
    std::int64_t cut_off_crs = 0; // CRs in the code after the last piece (crs_in_pieces)
    PairMode mode = PairMode::mismatch;
    int text_error = 0; // errno of a failed read of the text file
    int code_error = 0; // and of the code file
};

// What the counting pass reads in the text file.
struct TextSurvey {
    std::int64_t markers = 0;
    std::int64_t crs_before_markers = 0; // CRs in the runs that stand right before a marker
    std::int64_t final_crs = 0;          // the CRs the file ends with, after its last marker
    std::int64_t size = 0;
    int error = 0;
};

TextSurvey survey_text(int fd)
{
    TextSurvey survey;
    ByteReader text;
    text.attach(fd);
    std::int64_t cr_run = 0; // CRs directly before the current position
    while (std::size_t got = text.fill()) {
        const unsigned char* p = text.data();
        const unsigned char* end = p + got;
        survey.size += static_cast<std::int64_t>(got);
        for (;;) {
            const unsigned char* stop = find_byte(p, end, fake_eol_char);
            std::size_t crs = trailing_crs(p, stop);
            cr_run = crs == static_cast<std::size_t>(stop - p) ? cr_run + static_cast<std::int64_t>(crs)
                                                                 : static_cast<std::int64_t>(crs);
            if (stop == end) break;
            ++survey.markers;
            survey.crs_before_markers += cr_run;
            cr_run = 0;
            p = stop + 1;
        }
    }
    survey.final_crs = cr_run;
    survey.error = text.error();
    return survey;
}

// What the counting pass reads in the code file.
struct CodeSurvey {
    std::int64_t crs = 0;
    std::int64_t size = 0;
    int last = -1; // the last byte, -1 for an empty file
    int error = 0;
};

CodeSurvey survey_code(int fd)
{
    CodeSurvey survey;
    ByteReader code;
    code.attach(fd);
    while (std::size_t got = code.fill()) {
        survey.crs += count_byte(code.data(), code.data() + got, eol_char);
        survey.size += static_cast<std::int64_t>(got);
        survey.last = code.data()[got - 1];
    }
    survey.error = code.error();
    return survey;
}

// The counting pass: counts the markers, and finds out how the pair reads back.
PairSurvey survey_pair(int text_fd, int code_fd)
{
    TextSurvey text = survey_text(text_fd);
    CodeSurvey code = survey_code(code_fd);
    PairSurvey survey;
    survey.markers = text.markers;
    survey.text_bytes = text.size;
    survey.code_bytes = code.size;
    survey.text_error = text.error;
    survey.code_error = code.error;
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

enum class Outcome { rebuilt, changed, read_failed, write_failed };

Outcome unreadable(const std::string& name, int error)
{
    emit_note(name + " could not be read: " + error_reason(error));
    return Outcome::read_failed;
}

// Fails the run because a file of the pair did not open.
void unopened(const std::string& name, int error)
{
    emit_note(name + " could not be opened: " + error_reason(error));
    fail(data_not_opened);
}

// The interleaving pass: the text, with the next piece of the code file at each marker.
Outcome interleave(int text_fd, int code_fd, ByteWriter& out, const PairSurvey& survey)
{
    const bool crs_in_pieces = survey.mode == PairMode::crs_in_pieces;
    ByteReader text;
    text.attach(text_fd);
    CodeCursor code(code_fd);
    Progress progress(run.read_text_length + run.read_code_length);
    std::int64_t held_crs = 0; // text CRs that may belong to the next piece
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
            if (piece < 0) return code.failed() ? unreadable(run.code_file_name, code.error()) : Outcome::changed;
            held_crs = 0;
            progress.advance(piece);
            p = stop + 1;
        }
        if (out.failed()) return Outcome::write_failed;
    }
    if (text.failed()) return unreadable(run.text_file_name, text.error());
    if (held_crs < survey.cut_off_crs) return Outcome::changed;
    put_crs(held_crs - survey.cut_off_crs);
    std::int64_t crs = 0;
    std::int64_t rest = code.take_rest(&out, crs);
    progress.advance(rest);
    if (code.failed()) return unreadable(run.code_file_name, code.error());
    if (crs != survey.cut_off_crs || (!crs_in_pieces && rest > 0)) return Outcome::changed;
    return Outcome::rebuilt;
}

struct stat status_of(int fd)
{
    struct stat st {};
    ::fstat(fd, &st);
    return st;
}

} // namespace

void undetag_file()
{
    run.text_file_name = make_file_name(run.source_file_name, "ttt");
    run.code_file_name = make_file_name(run.source_file_name, "ccc");
    run.wp_file_name = make_file_name(run.source_file_name, "dtg");

    // The pair is opened, for both passes, under the folder's shared lock: no commit puts a
    // new pair in place meanwhile, so both files always come from one run.
    FolderLock pair_lock(folder_of(run.text_file_name), false);

    // Counting pass.
    PairSurvey survey;
    {
        FileHandle code(open_regular_file(run.code_file_name.c_str()));
        if (code.get() < 0) return unopened(run.code_file_name, errno);
        FileHandle text(open_regular_file(run.text_file_name.c_str()));
        if (text.get() < 0) return unopened(run.text_file_name, errno);
        if (run.gui_on == 1 && BuildSettings::progress_before_search) emit_channel_progress(0);
        emit_message("\nSearching for smileys...", "Searching for smileys...", false);
        survey = survey_pair(text.get(), code.get());
    }
    if (survey.text_error != 0 || survey.code_error != 0) {
        if (survey.text_error != 0) unreadable(run.text_file_name, survey.text_error);
        if (survey.code_error != 0) unreadable(run.code_file_name, survey.code_error);
        return fail(data_not_read);
    }
    if (survey.markers > BuildSettings::max_markers) return fail(data_too_large);
    run.fake_eol_count = survey.markers;
    console_write(std::to_string(run.fake_eol_count));
    if (survey.mode == PairMode::mismatch) return fail(data_mismatch);

    // Opening pass.
    FileHandle text(open_regular_file(run.text_file_name.c_str()));
    const int text_error = errno;
    FileHandle code(open_regular_file(run.code_file_name.c_str()));
    const int code_error = errno;
    run.text_file_h = text.get();
    run.code_file_h = code.get();
    if (text.get() < 0) return unopened(run.text_file_name, text_error);
    if (code.get() < 0) return unopened(run.code_file_name, code_error);
    pair_lock.release();
    emit_name("\nReading code: ", "Reading code: ", run.code_file_name);
    emit_name("\nReading text: ", "Reading text: ", run.text_file_name);
    const struct stat text_status = status_of(text.get());
    const struct stat code_status = status_of(code.get());
    run.read_text_length = text_status.st_size;
    run.read_code_length = code_status.st_size;
    if (run.read_text_length != survey.text_bytes || run.read_code_length != survey.code_bytes)
        return fail(data_mismatch); // changed since they were counted

    // The rebuilt document must not take the place of a file of its own pair.
    for (const auto& [status, name] : {std::pair{&text_status, &run.text_file_name}, {&code_status, &run.code_file_name}}) {
        if (!output_takes_file(run.wp_file_name, *status, *name)) continue;
        emit_note(run.wp_file_name + " and " + *name + " are the same file");
        return fail(rebuilt_not_opened);
    }
    OutputFile rebuilt;
    if (!rebuilt.create(run.wp_file_name, new_output_mode(text_status))) {
        emit_note(rebuilt.failure());
        return fail(rebuilt_not_opened);
    }
    run.wp_file_h = rebuilt.fd();
    emit_name("\nUnDETAGing file: ", "UnDETAGing file: ", run.source_file_name);
    emit_name("\nCreating file: ", "Creating file: ", run.wp_file_name);
    emit_progress(0, "\n  0 %");

    // Interleaving pass.
    switch (interleave(text.get(), code.get(), rebuilt.out(), survey)) {
    case Outcome::rebuilt: break;
    case Outcome::changed: return fail(data_mismatch);
    case Outcome::read_failed: return fail(data_not_read);
    case Outcome::write_failed: break; // finish() tells why
    }
    if (!rebuilt.finish() || !commit_all({&rebuilt})) {
        emit_note(rebuilt.failure());
        return fail(rebuilt_not_written);
    }
    set_normal_attributes(run.wp_file_name);
}

} // namespace detag
