// The element model of a document and of a pair, in memory. The separation is the
// scanner's; the reading of a pair is the rebuild's: its counting pass decides how the CRs
// of the pair are read (survey_pair), and the pieces are then taken as the interleaving
// pass takes them.
#include "detag/elements.h"

#include "byte_io.h"
#include "byte_search.h"
#include "detag/pair_format.h"
#include "pair_survey.h"
#include "scanner.h"

#include <algorithm>

namespace detag {

namespace {

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

std::string_view view_of(const unsigned char* begin, const unsigned char* end)
{
    return {reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin)};
}

std::int64_t count_of(std::string_view s, unsigned char value)
{
    return count_byte(bytes_of(s), bytes_of(s) + s.size(), value);
}

std::size_t trailing_crs_of(std::string_view s) { return trailing_crs(bytes_of(s), bytes_of(s) + s.size()); }

// The counting pass of the rebuild over a pair in memory.
PairSurvey survey_in_memory(std::string_view text, std::string_view code)
{
    TextSurvey text_survey;
    text_survey.add(bytes_of(text), bytes_of(text) + text.size());
    CodeSurvey code_survey;
    code_survey.crs = count_crs(code);
    code_survey.size = static_cast<std::int64_t>(code.size());
    code_survey.last = code.empty() ? -1 : static_cast<unsigned char>(code.back());
    return survey_pair(text_survey, code_survey);
}

// The piece that holds `crs` CRs of its own, without its terminating CR, from `at` on;
// nothing when the code ends first.
std::optional<std::string_view> take_piece(std::string_view code, std::size_t& at, std::size_t crs)
{
    std::size_t end = at;
    for (std::size_t seen = 0;; ++seen, ++end) {
        end = code.find(static_cast<char>(eol_char), end);
        if (end == std::string_view::npos) return std::nullopt;
        if (seen == crs) break;
    }
    std::string_view piece = code.substr(at, end - at);
    at = end + 1;
    return piece;
}

// The document is scanned a slice at a time, so that the piece bounds and the pair the
// scanner writes (which only its facts are wanted from) never grow with the document.
constexpr std::size_t separation_slice = 256 * 1024;

} // namespace

DocumentPair separate_to_pair(std::string_view document, const Markup& markup)
{
    DocumentPair separated;
    ByteWriter text, code;
    text.attach(separated.pair.text);
    code.attach(separated.pair.code);
    Scanner scanner(markup, text, &code);
    scanner.scan(bytes_of(document), bytes_of(document) + document.size());
    text.flush();
    code.flush();
    separated.rebuilds_exactly = scanner.pair_rebuilds_exactly();
    return separated;
}

bool separate_document(std::string_view document, const Markup& markup, const ElementSink& sink)
{
    std::string scratch_text, scratch_code;
    ByteWriter text, code;
    text.attach(scratch_text);
    code.attach(scratch_code);
    Scanner scanner(markup, text, &code);
    std::vector<const unsigned char*> bounds; // where each piece begins and ends, in turn
    scanner.record_pieces(&bounds);

    const unsigned char* const end = bytes_of(document) + document.size();
    const unsigned char* at = bytes_of(document); // where the next element begins
    bool in_run = true;
    for (const unsigned char* slice = at; slice < end;) {
        const unsigned char* slice_end = slice + std::min(separation_slice, static_cast<std::size_t>(end - slice));
        scanner.scan(slice, slice_end);
        slice = slice_end;
        for (const unsigned char* bound : bounds) {
            sink({in_run ? ElementKind::run : ElementKind::piece, view_of(at, bound)});
            at = bound;
            in_run = !in_run;
        }
        bounds.clear();
        text.flush();
        code.flush();
        scratch_text.clear();
        scratch_code.clear();
    }
    sink({in_run ? ElementKind::run : ElementKind::cut_off_piece, view_of(at, end)});
    return scanner.pair_rebuilds_exactly();
}

SeparatedDocument separate_document(std::string_view document, const Markup& markup)
{
    SeparatedDocument separated{{}, false};
    separated.rebuilds_exactly =
        separate_document(document, markup, [&separated](const Element& e) { separated.elements.push_back(e); });
    return separated;
}

std::int64_t count_markers(std::string_view text) { return count_of(text, fake_eol_char); }

std::int64_t count_crs(std::string_view bytes) { return count_of(bytes, eol_char); }

std::int64_t count_pieces(const Elements& elements)
{
    return std::count_if(elements.begin(), elements.end(), [](const Element& e) { return !e.is_run(); });
}

bool read_pair(std::string_view text, std::string_view code, const ElementSink& sink)
{
    const PairSurvey survey = survey_in_memory(text, code);
    if (survey.mode == PairMode::mismatch) return false;
    const bool crs_in_pieces = survey.mode == PairMode::crs_in_pieces;

    std::size_t code_at = 0;
    std::size_t start = 0;
    for (std::size_t marker; (marker = text.find(static_cast<char>(fake_eol_char), start)) != std::string_view::npos;
         start = marker + 1) {
        std::string_view before = text.substr(start, marker - start);
        const std::size_t crs = crs_in_pieces ? trailing_crs_of(before) : 0;
        std::optional<std::string_view> piece = take_piece(code, code_at, crs);
        if (!piece) return false;
        sink({ElementKind::run, before.substr(0, before.size() - crs)});
        sink({ElementKind::piece, *piece});
    }
    // The CRs of the cut-off piece stand, mirrored, at the end of the text.
    std::string_view last = text.substr(start);
    std::string_view cut_off = code.substr(code_at);
    if (count_crs(cut_off) != survey.cut_off_crs) return false;
    sink({ElementKind::run, last.substr(0, last.size() - static_cast<std::size_t>(survey.cut_off_crs))});
    if (!cut_off.empty()) sink({ElementKind::cut_off_piece, cut_off});
    return true;
}

std::optional<Elements> read_pair(std::string_view text, std::string_view code)
{
    Elements elements;
    elements.reserve(static_cast<std::size_t>(2 * count_markers(text) + 2));
    if (!read_pair(text, code, [&elements](const Element& e) { elements.push_back(e); })) return std::nullopt;
    return elements;
}

bool reads_back_as_written(const PairBytes& pair, std::size_t count, const std::function<Element(std::size_t)>& element)
{
    bool plain = true;
    for (std::size_t j = 0; j < count && plain; ++j) {
        const Element e = element(j);
        if (!e.is_run()) continue;
        plain = (e.bytes.empty() || static_cast<unsigned char>(e.bytes.back()) != eol_char) &&
                e.bytes.find(static_cast<char>(fake_eol_char)) == std::string_view::npos;
    }
    if (plain) return true;
    // Compared as it is read, so that no second list of all the elements is held.
    std::size_t j = 0;
    bool same = true;
    const bool read = read_pair(pair.text, pair.code, [&](const Element& e) {
        same = same && j < count && e == element(j);
        ++j;
    });
    return read && same && j == count;
}

PairBytes write_pair(const Elements& elements)
{
    PairBytes pair;
    for (const Element& e : elements) {
        if (e.is_run()) {
            pair.text += e.bytes;
            continue;
        }
        // The text mirrors each CR of the piece before the piece's place.
        pair.text.append(static_cast<std::size_t>(count_crs(e.bytes)), static_cast<char>(eol_char));
        pair.code += e.bytes;
        if (e.kind == ElementKind::piece) {
            pair.text += static_cast<char>(fake_eol_char);
            pair.code += static_cast<char>(eol_char);
        }
    }
    return pair;
}

} // namespace detag
