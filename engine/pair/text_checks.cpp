#include "text_checks.h"

#include "byte_io.h"
#include "byte_search.h"
#include "detag/pair_format.h"

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

namespace detag {

namespace {

// Notes of places beyond this many are summed up in one.
constexpr std::size_t most_place_notes = 20;
// Bytes of text shown on either side of a place.
constexpr std::ptrdiff_t context_bytes = 24;

enum class LineEnds { none, lf, crlf, mixed };

LineEnds line_ends(std::int64_t crlfs, std::int64_t bare_lfs)
{
    if (crlfs == 0) return bare_lfs == 0 ? LineEnds::none : LineEnds::lf;
    return bare_lfs == 0 ? LineEnds::crlf : LineEnds::mixed;
}

// An on-character found in the text: where, and the words around it.
struct TypedPlace {
    std::int64_t line = 0, offset = 0;
    unsigned char byte = 0;
    std::string context;
};

// The words around p on its line, in the buffer [begin, end): no marker, no line end, and
// no cut UTF-8 character; other control bytes as '?'.
std::string context_of(const unsigned char* begin, const unsigned char* end, const unsigned char* p)
{
    auto stops = [](unsigned char c) { return c == '\n' || c == eol_char || c == fake_eol_char; };
    const unsigned char* from = p;
    while (from > begin && p - from < context_bytes && !stops(from[-1])) --from;
    const unsigned char* to = p + 1;
    while (to < end && to - p <= context_bytes && !stops(*to)) ++to;
    // Whole words where the line goes on beyond the context.
    if (from > begin && !stops(from[-1]))
        if (const unsigned char* blank = find_byte(from, p, ' '); blank != p) from = blank + 1;
    if (to < end && !stops(*to))
        for (const unsigned char* c = to; c > p + 1; --c)
            if (c[-1] == ' ') {
                to = c - 1;
                break;
            }
    while (from < p && (*from & 0xC0) == 0x80) ++from;
    while (to < end && to > p + 1 && (*to & 0xC0) == 0x80) --to;
    std::string words;
    for (const unsigned char* c = from; c < to; ++c) words += (*c < 0x20 || *c == 0x7f) ? '?' : static_cast<char>(*c);
    return words;
}

// What the on-character does in the document, and how to write it as text.
std::string advice(int opener, unsigned char byte)
{
    if (opener == '<') return "'<' starts a tag in HTML; write &lt; for a '<' meant as text";
    if (opener == ':' && byte == ':') return "':' starts a tag in IPF; write &colon. for a ':' meant as text";
    if (opener == ':') return "'&' starts a symbol in IPF; write &amp. for a '&' meant as text";
    const std::string shown =
        byte > 0x20 && byte < 0x7f ? std::string("'") + static_cast<char>(byte) + "'" : "byte " + std::to_string(byte);
    return shown + " starts a piece of this document's markup, as every piece of its code file begins";
}

// The CR LF pairs within [p, end), sixteen positions at a time where the processor has SSE2.
std::int64_t count_crlfs(const unsigned char* p, const unsigned char* end)
{
    std::int64_t n = 0;
#if defined(__SSE2__)
    for (; end - p >= 17; p += 16) n += std::popcount(byte_mask16(p, eol_char) & byte_mask16(p + 1, '\n'));
#endif
    for (; end - p >= 2; ++p) n += p[0] == eol_char && p[1] == '\n';
    return n;
}

// One pass over the text file: its line ends, and the places of the markup's openers.
struct TextReading {
    std::int64_t crlfs = 0, bare_lfs = 0;
    std::vector<TypedPlace> places; // the first few
    std::int64_t typed = 0;         // all of them
    bool failed = false;

    void read(const std::string& name, const std::vector<unsigned char>& openers)
    {
        FileHandle fd(open_regular_file(name.c_str()));
        ByteReader text;
        text.attach(fd.get());
        if (fd.get() < 0) {
            failed = true;
            return;
        }
        std::int64_t line = 1, offset = 0;
        int last = -1;
        while (std::size_t got = text.fill()) {
            const unsigned char* begin = text.data();
            const unsigned char* end = begin + got;
            const std::int64_t lfs = count_byte(begin, end, '\n');
            const std::int64_t pairs = count_crlfs(begin, end) + (last == eol_char && *begin == '\n');
            crlfs += pairs;
            bare_lfs += lfs - pairs;
            std::vector<const unsigned char*> found;
            for (unsigned char opener : openers)
                for (const unsigned char* p = begin; (p = find_byte(p, end, opener)) != end; ++p) found.push_back(p);
            std::sort(found.begin(), found.end());
            const unsigned char* counted = begin; // lines are counted up to here
            for (const unsigned char* p : found) {
                if (++typed > static_cast<std::int64_t>(most_place_notes)) continue;
                line += count_byte(counted, p, '\n');
                counted = p;
                places.push_back({line, offset + (p - begin), *p, context_of(begin, end, p)});
            }
            line += count_byte(counted, end, '\n');
            offset += static_cast<std::int64_t>(got);
            last = end[-1];
        }
        failed = text.failed();
    }
};

} // namespace

void check_typed_text(const ConvertNames& names, const PieceStarts& starts, const CodeSurvey& code,
                      EngineReports& reports)
{
    const int opener = starts.markup_opener();
    std::vector<unsigned char> openers;
    if (opener == ':') openers = {':', '&'};
    else if (opener >= 0) openers = {static_cast<unsigned char>(opener)};

    TextReading text;
    text.read(names.text, openers);
    if (text.failed) return;

    if (text.typed > 0) {
        reports.warning(names.text + " holds markup typed into its text");
        for (const TypedPlace& place : text.places)
            reports.note("line " + std::to_string(place.line) + ", byte " + std::to_string(place.offset) + " of " +
                         names.text + ": \"" + place.context + "\": " + advice(opener, place.byte));
        if (text.typed > static_cast<std::int64_t>(text.places.size()))
            reports.note(std::to_string(text.typed - static_cast<std::int64_t>(text.places.size())) +
                         " more such places in " + names.text);
    }

    const LineEnds text_ends = line_ends(text.crlfs, text.bare_lfs);
    // A CR LF of the code file is a piece's line end unless its CR ends a piece: before the
    // bytes after the last piece when they begin with LF (an LF added at the end), or before
    // every piece of a markup whose pieces begin with LF.
    if (opener == '\n') return;
    const std::int64_t piece_crlfs = code.crlfs - (starts.cut_off() == '\n' ? 1 : 0);
    const LineEnds piece_ends = line_ends(piece_crlfs, code.lfs - piece_crlfs);
    if (text_ends == LineEnds::crlf && piece_ends == LineEnds::lf) {
        reports.warning(names.text + " and " + names.code + " have different line ends");
        reports.note(names.text + " has CR LF line ends while the pieces of " + names.code +
                     " have LF: an editor likely converted " + names.text +
                     "; convert it back to LF (for example with dos2unix " + names.text + ") and rebuild");
    } else if (text_ends == LineEnds::lf && piece_ends == LineEnds::crlf) {
        reports.warning(names.text + " and " + names.code + " have different line ends");
        reports.note(names.text + " has LF line ends while the pieces of " + names.code +
                     " have CR LF: an editor likely converted " + names.text +
                     "; convert it back to CR LF (for example with unix2dos " + names.text + ") and rebuild");
    }
}

} // namespace detag
