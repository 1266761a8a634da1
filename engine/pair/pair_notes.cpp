#include "pair_notes.h"

#include "byte_io.h"
#include "byte_search.h"
#include "code_cursor.h"
#include "detag/pair_format.h"
#include "output_files.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace detag {

namespace {

// Two first bytes that a separation makes in one pair: the same, or IPF's two openers.
bool go_together(int a, int b) { return a == b || ((a == ':' || a == '&') && (b == ':' || b == '&')); }

} // namespace

// Merges through add, byte by byte, with the ordinals as they stand, so both sides must count
// markers from the start of the same text file. The cut-off byte is replaced only when the other
// side has one.
void PieceStarts::join(const PieceStarts& other)
{
    for (int byte = 0; byte < 256; ++byte)
        if (other.first_ordinal_[byte] != 0) add(byte, other.first_ordinal_[byte]);
    if (other.cut_off_ >= 0) cut_off_ = other.cut_off_;
}

bool PieceStarts::any() const { return first() >= 0; }

// The first byte with the lowest ordinal, whatever its value: with '<' at marker 5 and ':' at
// marker 2 it is ':'. It is -1 when no piece was met.
int PieceStarts::first() const
{
    int earliest = -1;
    for (int byte = 0; byte < 256; ++byte)
        if (first_ordinal_[byte] != 0 && (earliest < 0 || first_ordinal_[byte] < first_ordinal_[earliest])) earliest = byte;
    return earliest;
}

// Among the bytes that do not go with the first piece's, the one met earliest: '<' at 1, LF at 4
// and 'x' at 9 give LF. An empty table gives -1, as its zero entries are skipped before any
// comparison.
int PieceStarts::clash() const
{
    const int earliest = first();
    int clashing = -1;
    for (int byte = 0; byte < 256; ++byte) {
        if (first_ordinal_[byte] == 0 || go_together(byte, earliest)) continue;
        if (clashing < 0 || first_ordinal_[byte] < first_ordinal_[clashing]) clashing = byte;
    }
    return clashing;
}

bool PieceStarts::proven_wrong() const { return clash() >= 0; }

// A cut-off piece with no completed piece to compare it with counts as doubtful too.
bool PieceStarts::cut_off_doubtful() const { return cut_off_ >= 0 && (!any() || !go_together(cut_off_, first())); }

// The two IPF openers may share a pair, so '&' is reported as ':' and callers see one value for
// both. The result is -1 for clashing pieces and also for none.
int PieceStarts::markup_opener() const
{
    if (proven_wrong()) return -1;
    const int earliest = first();
    return earliest == '&' ? ':' : earliest;
}

namespace {

std::string number(std::int64_t n) { return std::to_string(n); }

std::string plural(std::int64_t n, const char* one, const char* many) { return number(n) + " " + (n == 1 ? one : many); }

// A byte as a user reads it in a note.
std::string describe(int byte)
{
    if (byte == '\r') return "CR";
    if (byte == '\n') return "LF";
    // The range leaves out the space, which would be hard to see between quotes; it is shown as
    // "byte 0x20".
    if (byte > 0x20 && byte < 0x7f) return std::string("'") + static_cast<char>(byte) + "'";
    char text[16];
    std::snprintf(text, sizeof text, "byte 0x%02X", static_cast<unsigned>(byte));
    return text;
}

// Where marker `ordinal` (from 1) stands in the text file, as "line L, byte B of NAME"
// (lines counted in LF from 1, bytes from 0); the end of the file when it holds fewer.
std::string marker_place(const OpenFile& text_file, std::int64_t ordinal)
{
    const std::string& text_name = text_file.name;
    ByteReader text;
    text.attach(text_file.fd, 0);
    // All three counts run on across buffers. For "a", marker, "b", marker, the second marker is
    // at byte 3: one for "a", one for the first marker, one for "b".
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
void look_into_code(const OpenFile& code_file, PairWalk& walk)
{
    ByteReader code;
    code.attach(code_file.fd, 0);
    // Kept outside the read loop, so that a CR ending one buffer and an LF beginning the next
    // still count as a CR LF pair.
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

PairWalk walk_pair(const OpenFile& text_file, const OpenFile& code_file)
{
    PairWalk walk;
    ByteReader text;
    text.attach(text_file.fd, 0);
    CodeCursor code(code_file.fd, 0);
    std::int64_t held_crs = 0, ordinal = 0;
    while (std::size_t got = text.fill()) {
        const unsigned char* p = text.data();
        const unsigned char* end = p + got;
        walk.text_crs += count_byte(p, end, eol_char);
        walk.text_lfs += count_byte(p, end, '\n');
        for (;;) {
            const unsigned char* stop = find_byte(p, end, fake_eol_char);
            auto crs = static_cast<std::int64_t>(trailing_crs(p, stop));
            // A stretch made only of CRs extends the count from the buffer before; any other byte
            // starts it anew. "x", CR at a buffer's end and CR, marker in the next give 1, then 2.
            held_crs = crs == stop - p ? held_crs + crs : crs;
            if (stop == end) break;
            // After the code runs out no more pieces are asked for, but the text is still read to
            // its end so that its CR and LF counts are complete.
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
    if (code.take_rest(nullptr, rest_crs) > 0) walk.starts.add_cut_off(code.first_byte());
    // CRs in the rest that the text's final CRs do not mirror each end a piece without a marker: 3
    // in the rest with 1 held make 2 extra pieces.
    walk.extra_pieces = rest_crs > held_crs ? rest_crs - held_crs : 0;
    return walk;
}

std::string code_ending(const CodeSurvey& code)
{
    if (code.size == 0) return "is empty";
    if (code.last == eol_char) return "ends with a CR";
    // For the code "<b>", CR, "<i" this reads: ends with 'i', after its last CR.
    return "ends with " + describe(code.last) + (code.crs > 0 ? ", after its last CR" : "");
}

std::string piece_beginning(const OpenFile& text_file, std::int64_t ordinal, int byte)
{
    return "the piece for the marker at " + marker_place(text_file, ordinal) + " begins with " + describe(byte);
}

// "the piece for the marker at ... begins with LF, while the piece ... begins with '<'": two
// beginnings that no separation makes in one pair.
std::string clashing_starts(const OpenFile& text_file, const PieceStarts& starts)
{
    // Needs starts that are proven wrong, as otherwise clash() is -1 and has no ordinal. Each of
    // the two places is found by reading the text file from its start.
    const int first = starts.first(), clash = starts.clash();
    return piece_beginning(text_file, starts.ordinal(first), first) + ", while " +
           piece_beginning(text_file, starts.ordinal(clash), clash);
}

// The cut-off piece beside the first completed piece, or beside completed pieces that are
// all empty (and so begin with no byte).
std::string doubtful_cut_off(const OpenFile& text_file, const PieceStarts& starts)
{
    const std::string cut_off = "the bytes after the last piece begin with " + describe(starts.cut_off());
    if (!starts.any()) return cut_off + ", while every completed piece is empty";
    const int first = starts.first();
    return cut_off + ", while " + piece_beginning(text_file, starts.ordinal(first), first);
}

// Where the work can be found again: the text file's newest numbered backups, or the pair
// made again from the document with the option that its first piece tells.
void note_recovery(const std::string& source, const std::string& text_name, const PieceStarts& starts,
                   EngineReports& reports)
{
    constexpr std::size_t most_named = 3;
    const std::vector<unsigned long long> numbers = backup_numbers(text_name);
    std::string list;
    // Starts at the last three entries: with five numbers, at index 2. The size is compared first
    // because it is unsigned, and 2 - 3 would wrap to a huge index.
    for (std::size_t i = numbers.size() > most_named ? numbers.size() - most_named : 0; i < numbers.size(); ++i)
        list += (list.empty() ? "" : ", ") + text_name + ".~" + std::to_string(numbers[i]) + "~";
    if (!list.empty()) reports.note("earlier versions of " + text_name + " are kept as " + list);

    struct stat st;
    // The advice to separate again is given only while the source is still a regular file that can
    // be named to detag.
    if (::stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    const int first = starts.first();
    // The first piece tells the option: '<' gives h, ':' or '&' gives i. Any other byte, or no
    // piece at all, leaves the option for the user to fill in.
    const std::string option = first == '<' ? " h" : first == ':' || first == '&' ? " i" : " with its option";
    reports.note("to compare with the pair as the separation makes it: detag " + source + option +
                 " writes it again beside the edited files, which it keeps as numbered backups");
}

} // namespace

void explain_refused_pair(const std::string& source, const OpenFile& text, const OpenFile& code,
                          const PairSurvey& survey, EngineReports& reports)
{
    const std::string& text_name = text.name;
    const std::string& code_name = code.name;
    const std::int64_t markers = survey.text.markers;
    // Both passes fill the same walk: the first follows markers and pieces, the second adds what
    // only a look at every code byte can tell.
    PairWalk walk = walk_pair(text, code);
    look_into_code(code, walk);

    reports.note(text_name + " holds " + plural(markers, "marker", "markers") + " and " +
              plural(walk.text_crs, "CR", "CRs") + "; " + code_name + " holds " +
              plural(survey.code.crs, "CR", "CRs") + " and " + code_ending(survey.code));
    // At most one of these two notes is given, since walk_pair returns before it counts extra
    // pieces when the code runs out.
    if (walk.ran_out_at != 0)
        reports.note(code_name + " has no piece left for marker " + number(walk.ran_out_at) + " of " + number(markers));
    else if (walk.extra_pieces > 0)
        reports.note(code_name + " holds " + plural(walk.extra_pieces, "piece", "pieces") + " more than " + text_name +
                  " has markers for");

    if (walk.starts.proven_wrong())
        reports.note("the pair stops fitting where " + clashing_starts(text, walk.starts) +
                     ": no separation makes such pieces");
    else
        reports.note("where the pair stops fitting cannot be told from the files");

    // Set only for causes that lie in the markers or a code file cut short; the recovery advice at
    // the end depends on it. The tests go from swapped files and changed line ends to moved
    // markers, and the first that holds gives the one cause reported.
    bool markers_moved = false;
    if (markers == 0 && walk.code_markers > 0) {
        reports.note("likely cause: " + text_name + " and " + code_name + " swapped (the markers are in " + code_name +
                  ")");
    } else if (survey.code.crs == 0 && markers > 0) {
        reports.note("likely cause: " + code_name + " was saved with other line ends (it holds no CR)");
    } else if (survey.code.crs > 0 && survey.code.crlfs == survey.code.crs && survey.code.crlfs == survey.code.lfs) {
        // Equal counts mean that each CR has an LF after it and that no LF stands elsewhere. Two
        // pieces ended by CR LF give 2, 2 and 2; one LF inside a tag would make 3 LFs and rule
        // this cause out.
        reports.note("likely cause: " + code_name + " was saved with other line ends (each of its CRs became CR LF)");
    } else if (walk.text_crs == 0 && walk.text_lfs > 0 && walk.code_has_crlf) {
        reports.note("likely cause: " + text_name + " was saved with other line ends (its CR LF became LF)");
    } else if (walk.starts.proven_wrong() && walk.ran_out_at == 0 && walk.extra_pieces == 0) {
        // Here the number of pieces fits the markers and only their beginnings clash, so the place
        // can be bounded by the clashing piece's marker.
        reports.note("likely cause: a marker deleted from or added to " + text_name +
                     " at or before the marker whose piece begins with " + describe(walk.starts.clash()));
        markers_moved = true;
    } else if (walk.ran_out_at != 0) {
        reports.note("likely cause: a marker added to " + text_name + ", or " + code_name + " cut short");
        markers_moved = true;
    } else {
        reports.note("likely cause: a marker deleted from " + text_name);
        markers_moved = true;
    }
    if (markers_moved) note_recovery(source, text_name, walk.starts, reports);
}

void warn_doubtful_pieces(const ConvertNames& names, const OpenFile& text, const PieceStarts& starts,
                          std::int64_t markers, std::int64_t cut_off_bytes, EngineReports& reports)
{
    // Stays empty only on the path that returns without a report; otherwise the warning comes
    // first and the reason follows as its note.
    std::string reason;
    // Tested before the cut-off piece's beginning, because without markers there is no first
    // completed piece for doubtful_cut_off to quote.
    if (markers == 0 && cut_off_bytes > 0)
        reason = names.code + " holds no completed piece, only " + plural(cut_off_bytes, "byte", "bytes") +
                 " that no marker takes: " + names.text + " and " + names.code + " may be swapped";
    else if (starts.cut_off_doubtful())
        reason = doubtful_cut_off(text, starts) + ": an editor may have changed or added line ends in " +
                 names.code;
    else
        return;
    reports.warning(names.other + " may not be the document that " + names.text +
                 " and " + names.code + " were made from");
    reports.note(reason);
}

} // namespace detag
