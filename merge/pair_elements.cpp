#include "pair_elements.h"

#include "byte_search.h"
#include "run_state.h"

#include <algorithm>

namespace detag::merge {

namespace {

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

std::int64_t count_of(std::string_view s, unsigned char value)
{
    return count_byte(bytes_of(s), bytes_of(s) + s.size(), value);
}

std::size_t trailing_crs(std::string_view s)
{
    std::size_t n = 0;
    while (n < s.size() && static_cast<unsigned char>(s[s.size() - 1 - n]) == eol_char) ++n;
    return n;
}

// Walks the code file piece by piece.
class CodeCursor {
public:
    explicit CodeCursor(std::string_view code) : code_(code) {}

    // The next piece that holds `crs` CRs of its own, without its terminating CR; nothing
    // when the code file ends first.
    std::optional<std::string_view> take_piece(std::size_t crs)
    {
        std::size_t at = pos_;
        for (std::size_t seen = 0;; ++seen) {
            at = code_.find(static_cast<char>(eol_char), at);
            if (at == std::string_view::npos) return std::nullopt;
            if (seen == crs) break;
            ++at;
        }
        std::string_view piece = code_.substr(pos_, at - pos_);
        pos_ = at + 1;
        return piece;
    }

    std::string_view rest() const { return code_.substr(pos_); }

private:
    std::string_view code_;
    std::size_t pos_ = 0;
};

// Every CR of the code file ends a piece; the text is taken as it stands.
Elements read_pieces_without_crs(std::string_view text, std::string_view code)
{
    Elements elements;
    CodeCursor cursor(code);
    std::size_t start = 0;
    for (std::size_t marker; (marker = text.find(static_cast<char>(fake_eol_char), start)) != std::string_view::npos;
         start = marker + 1) {
        elements.push_back({ElementKind::run, text.substr(start, marker - start)});
        elements.push_back({ElementKind::piece, *cursor.take_piece(0)});
    }
    elements.push_back({ElementKind::run, text.substr(start)});
    return elements;
}

// The CRs right before a marker are its piece's own; the code left at the end is a cut-off
// piece whose CRs stand at the end of the text.
std::optional<Elements> read_pieces_with_crs(std::string_view text, std::string_view code)
{
    Elements elements;
    CodeCursor cursor(code);
    std::size_t start = 0;
    for (std::size_t marker; (marker = text.find(static_cast<char>(fake_eol_char), start)) != std::string_view::npos;
         start = marker + 1) {
        std::string_view before = text.substr(start, marker - start);
        std::size_t crs = trailing_crs(before);
        std::optional<std::string_view> piece = cursor.take_piece(crs);
        if (!piece) return std::nullopt;
        elements.push_back({ElementKind::run, before.substr(0, before.size() - crs)});
        elements.push_back({ElementKind::piece, *piece});
    }
    std::string_view last = text.substr(start);
    std::string_view cut_off = cursor.rest();
    auto crs = static_cast<std::size_t>(count_crs(cut_off));
    if (trailing_crs(last) < crs) return std::nullopt;
    elements.push_back({ElementKind::run, last.substr(0, last.size() - crs)});
    if (!cut_off.empty()) elements.push_back({ElementKind::cut_off_piece, cut_off});
    return elements;
}

} // namespace

std::int64_t count_markers(std::string_view text) { return count_of(text, fake_eol_char); }

std::int64_t count_crs(std::string_view bytes) { return count_of(bytes, eol_char); }

std::int64_t count_pieces(const Elements& elements)
{
    return std::count_if(elements.begin(), elements.end(), [](const Element& e) { return !e.is_run(); });
}

std::optional<Elements> read_pair(std::string_view text, std::string_view code)
{
    const bool ends_with_cr = code.empty() || static_cast<unsigned char>(code.back()) == eol_char;
    if (ends_with_cr && count_crs(code) == count_markers(text)) return read_pieces_without_crs(text, code);
    return read_pieces_with_crs(text, code);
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

} // namespace detag::merge
