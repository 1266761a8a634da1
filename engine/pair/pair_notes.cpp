#include "pair_notes.h"

#include "byte_io.h"
#include "byte_search.h"
#include "code_cursor.h"
#include "detag/pair_format.h"

#include <cstdio>
#include <string>

namespace detag {

namespace {

std::string number(std::int64_t n) { return std::to_string(n); }

std::string plural(std::int64_t n, const char* one, const char* many) { return number(n) + " " + (n == 1 ? one : many); }

// A byte as a user reads it in a note.
std::string describe(int byte)
{
    if (byte == '\r') return "CR";
    if (byte == '\n') return "LF";
    if (byte > 0x20 && byte < 0x7f) return std::string("'") + static_cast<char>(byte) + "'";
    char text[16];
    std::snprintf(text, sizeof text, "byte 0x%02X", static_cast<unsigned>(byte));
    return text;
}

// Where marker `ordinal` (from 1) stands in the text file, as "line L, byte B of NAME"
// (lines counted in LF from 1, bytes from 0); the end of the file when it holds fewer.
std::string marker_place(const std::string& text_name, std::int64_t ordinal)
{
    FileHandle fd(open_regular_file(text_name.c_str()));
    ByteReader text;
    text.attach(fd.get());
    std::int64_t line = 1, offset = 0, seen = 0;
    while (std::size_t got = text.fill()) {
        const unsigned char* p = text.data();
        const unsigned char* end = p + got;
        for (const unsigned char* marker; (marker = find_byte(p, end, fake_eol_char)) != end; p = marker + 1) {
            line += count_byte(p, marker, '\n');
            offset += marker - p;
            if (++seen == ordinal) return "line " + number(line) + ", byte " + number(offset) + " of " + text_name;
            ++offset;
        }
        line += count_byte(p, end, '\n');
        offset += end - p;
    }
    return "the end of " + text_name + " (line " + number(line) + ", byte " + number(offset) + ")";
}

// The pair read back with the CRs before each marker taken as its piece's own, without
// writing anything: where the code file runs out, or what it holds beyond the markers.
struct PairWalk {
    std::int64_t text_crs = 0;
    std::int64_t text_lfs = 0;
    std::int64_t ran_out_at = 0;  // the marker for which no piece was left; 0: none
    std::int64_t extra_pieces = 0; // CR-ended pieces that no marker and no final CR of the text takes
    bool code_has_crlf = false;
    std::int64_t code_markers = 0; // 0x01 bytes in the code file
    PieceStarts starts;
};

// Reads the code file for what the walk does not see: CR LF pairs and 0x01 bytes.
void look_into_code(const std::string& name, PairWalk& walk)
{
    FileHandle fd(open_regular_file(name.c_str()));
    ByteReader code;
    code.attach(fd.get());
    bool after_cr = false;
    while (std::size_t got = code.fill()) {
        for (std::size_t i = 0; i < got; ++i) {
            const unsigned char c = code.data()[i];
            walk.code_has_crlf |= after_cr && c == '\n';
            walk.code_markers += c == fake_eol_char;
            after_cr = c == eol_char;
        }
    }
}

PairWalk walk_pair(const std::string& text_name, const std::string& code_name)
{
    PairWalk walk;
    look_into_code(code_name, walk);
    FileHandle text_fd(open_regular_file(text_name.c_str()));
    FileHandle code_fd(open_regular_file(code_name.c_str()));
    ByteReader text;
    text.attach(text_fd.get());
    CodeCursor code(code_fd.get());
    std::int64_t held_crs = 0, ordinal = 0;
    while (std::size_t got = text.fill()) {
        const unsigned char* p = text.data();
        const unsigned char* end = p + got;
        walk.text_crs += count_byte(p, end, eol_char);
        walk.text_lfs += count_byte(p, end, '\n');
        for (;;) {
            const unsigned char* stop = find_byte(p, end, fake_eol_char);
            auto crs = static_cast<std::int64_t>(trailing_crs(p, stop));
            held_crs = crs == stop - p ? held_crs + crs : crs;
            if (stop == end) break;
            if (walk.ran_out_at == 0) {
                ++ordinal;
                if (code.take_piece(held_crs, nullptr) < 0) walk.ran_out_at = ordinal;
                else walk.starts.add(code.first_byte(), ordinal);
            }
            held_crs = 0;
            p = stop + 1;
        }
    }
    if (walk.ran_out_at != 0) return walk;
    std::int64_t rest_crs = 0;
    if (code.take_rest(nullptr, rest_crs) > 0) walk.starts.add(code.first_byte(), ordinal + 1);
    walk.extra_pieces = rest_crs > held_crs ? rest_crs - held_crs : 0;
    return walk;
}

std::string code_ending(const CodeSurvey& code)
{
    if (code.size == 0) return "is empty";
    if (code.last == eol_char) return "ends with a CR";
    return "ends with " + describe(code.last) + (code.crs > 0 ? ", after its last CR" : "");
}

// "LF ... while ... begins with '<'": the two kinds of beginning that do not go together.
std::string mixed_starts(const std::string& text_name, const PieceStarts& starts, std::int64_t markers)
{
    std::string first = starts.line_end_ordinal() > markers
                            ? "the bytes after the last piece begin with " + describe(starts.line_end())
                            : "the piece for the marker at " + marker_place(text_name, starts.line_end_ordinal()) +
                                  " begins with " + describe(starts.line_end());
    std::string other = starts.other_ordinal() > markers
                            ? "the bytes after the last piece begin with " + describe(starts.other())
                            : "the piece for the marker at " + marker_place(text_name, starts.other_ordinal()) +
                                  " begins with " + describe(starts.other());
    return first + ", while " + other;
}

} // namespace

void explain_refused_pair(const ConvertNames& names, const PairSurvey& survey, EngineReports& reports)
{
    const std::string& text_name = names.text;
    const std::string& code_name = names.code;
    const std::int64_t markers = survey.text.markers;
    PairWalk walk = walk_pair(text_name, code_name);

    reports.note(text_name + " holds " + plural(markers, "marker", "markers") + " and " +
              plural(walk.text_crs, "CR", "CRs") + "; " + code_name + " holds " +
              plural(survey.code.crs, "CR", "CRs") + " and " + code_ending(survey.code));
    if (walk.ran_out_at != 0)
        reports.note(code_name + " has no piece left for marker " + number(walk.ran_out_at) + " of " + number(markers));
    else if (walk.extra_pieces > 0)
        reports.note(code_name + " holds " + plural(walk.extra_pieces, "piece", "pieces") + " more than " + text_name +
                  " has markers for");

    if (walk.starts.mixed())
        reports.note("the pair stops fitting where " + mixed_starts(text_name, walk.starts, markers));
    else
        reports.note("where the pair stops fitting cannot be told from the files");

    if (markers == 0 && walk.code_markers > 0)
        reports.note("likely cause: " + text_name + " and " + code_name + " swapped (the markers are in " + code_name +
                  ")");
    else if (survey.code.crs == 0 && markers > 0)
        reports.note("likely cause: " + code_name + " was saved with other line ends (it holds no CR)");
    else if (walk.text_crs == 0 && walk.text_lfs > 0 && walk.code_has_crlf)
        reports.note("likely cause: " + text_name + " was saved with other line ends (its CR LF became LF)");
    else if (walk.ran_out_at != 0)
        reports.note("likely cause: a marker added to " + text_name + ", or " + code_name + " cut short");
    else
        reports.note("likely cause: a marker deleted from " + text_name);
}

void warn_doubtful_pieces(const ConvertNames& names, const PieceStarts& starts, std::int64_t markers,
                          std::int64_t cut_off_bytes, EngineReports& reports)
{
    std::string reason;
    if (markers == 0 && cut_off_bytes > 0)
        reason = names.code + " holds no completed piece, only " + plural(cut_off_bytes, "byte", "bytes") +
                 " that no marker takes: " + names.text + " and " + names.code + " may be swapped";
    else if (starts.mixed())
        reason = mixed_starts(names.text, starts, markers) + ": an editor may have changed or added line ends in " +
                 names.code;
    else
        return;
    reports.warning(names.other + " may not be the document that " + names.text +
                 " and " + names.code + " were made from");
    reports.note(reason);
}

} // namespace detag
