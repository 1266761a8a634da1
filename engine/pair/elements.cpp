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

// Runs the scanner over the whole document into `pair`; with `bounds`, records where each
// piece begins and ends. Returns whether the pair rebuilds the document exactly.
bool scan_document(std::string_view document, const Markup& markup, PairBytes& pair,
                   std::vector<const unsigned char*>* bounds)
{
    ByteWriter text, code;
    text.attach(pair.text);
    code.attach(pair.code);
    Scanner scanner(markup, text, &code);
    if (bounds) scanner.record_pieces(bounds);
    scanner.scan(bytes_of(document), bytes_of(document) + document.size());
    text.flush();
    code.flush();
    return scanner.pair_rebuilds_exactly();
}

} // namespace

DocumentPair separate_to_pair(std::string_view document, const Markup& markup)
{
    DocumentPair separated;
    separated.rebuilds_exactly = scan_document(document, markup, separated.pair, nullptr);
    return separated;
}

SeparatedDocument separate_document(std::string_view document, const Markup& markup)
{
    PairBytes pair;
    std::vector<const unsigned char*> bounds;
    SeparatedDocument separated{{}, scan_document(document, markup, pair, &bounds)};
    const unsigned char* begin = bytes_of(document);
    const unsigned char* end = begin + document.size();
    const unsigned char* at = begin;
    for (std::size_t i = 0; i < bounds.size(); i += 2) {
        separated.elements.push_back({ElementKind::run, view_of(at, bounds[i])});
        at = i + 1 < bounds.size() ? bounds[i + 1] : end;
        const ElementKind kind = i + 1 < bounds.size() ? ElementKind::piece : ElementKind::cut_off_piece;
        separated.elements.push_back({kind, view_of(bounds[i], at)});
    }
    if (bounds.size() % 2 == 0) separated.elements.push_back({ElementKind::run, view_of(at, end)});
    return separated;
}

std::int64_t count_markers(std::string_view text) { return count_of(text, fake_eol_char); }

std::int64_t count_crs(std::string_view bytes) { return count_of(bytes, eol_char); }

std::int64_t count_pieces(const Elements& elements)
{
    return std::count_if(elements.begin(), elements.end(), [](const Element& e) { return !e.is_run(); });
}

std::optional<Elements> read_pair(std::string_view text, std::string_view code)
{
    const PairSurvey survey = survey_in_memory(text, code);
    if (survey.mode == PairMode::mismatch) return std::nullopt;
    const bool crs_in_pieces = survey.mode == PairMode::crs_in_pieces;

    Elements elements;
    std::size_t code_at = 0;
    std::size_t start = 0;
    for (std::size_t marker; (marker = text.find(static_cast<char>(fake_eol_char), start)) != std::string_view::npos;
         start = marker + 1) {
        std::string_view before = text.substr(start, marker - start);
        const std::size_t crs = crs_in_pieces ? trailing_crs_of(before) : 0;
        std::optional<std::string_view> piece = take_piece(code, code_at, crs);
        if (!piece) return std::nullopt;
        elements.push_back({ElementKind::run, before.substr(0, before.size() - crs)});
        elements.push_back({ElementKind::piece, *piece});
    }
    // The CRs of the cut-off piece stand, mirrored, at the end of the text.
    std::string_view last = text.substr(start);
    std::string_view cut_off = code.substr(code_at);
    if (count_crs(cut_off) != survey.cut_off_crs) return std::nullopt;
    elements.push_back({ElementKind::run, last.substr(0, last.size() - static_cast<std::size_t>(survey.cut_off_crs))});
    if (!cut_off.empty()) elements.push_back({ElementKind::cut_off_piece, cut_off});
    return elements;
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
