#include "translation.h"

#include "detag/elements.h"
#include "detag/html_tokens.h"
#include "piece_kind.h"
#include "text_forms.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>

namespace detag::po {

namespace {

constexpr std::size_t shown_piece_length = 60;

std::string shown(std::string_view piece)
{
    std::string text = collapsed(piece);
    if (text.size() > shown_piece_length) text = text.substr(0, shown_piece_length) + "...";
    return text;
}

bool is_ipf_symbol(std::string_view piece)
{
    if (piece.size() < 3 || piece.front() != '&' || piece.back() != '.') return false;
    for (char c : piece.substr(1, piece.size() - 2))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// What to type instead of a character that opens markup in text.
std::string escape_hint(std::string_view piece, MarkupKind kind)
{
    if (kind == MarkupKind::ipf && piece.front() == ':') return " (a ':' in IPF text opens a tag: write &colon.)";
    if (kind == MarkupKind::ipf) return " (a '&' in IPF text opens a symbol: write &amp.)";
    if (kind == MarkupKind::html) return " (a '<' in HTML text opens a tag: write &lt;)";
    return " (the markup's opening character in text opens a piece)";
}

// An added piece that markup typed as text may have opened. In HTML, a '<' that opens nothing
// is text already; one that opens a tag the translation's end cuts off was likely meant as
// text.
bool is_markup_typed_as_text(std::string_view piece, bool cut_off, MarkupKind kind)
{
    if (kind == MarkupKind::html) return cut_off;
    if (kind == MarkupKind::ipf) return piece.front() == '&' || piece.size() < 2 || !std::isalpha(static_cast<unsigned char>(piece[1]));
    return false;
}

// Writes translated text in the document's charset; a character that the charset cannot
// hold is a numeric character reference where HTML decodes them, and a fault elsewhere
// (in other markups, and in HTML's raw text: xmp, plaintext, CDATA).
void write_text(std::string_view utf8, const Placement& placement, bool references, std::string& out,
                std::vector<std::string>& faults)
{
    std::string unencodable;
    if (!placement.charset.from_utf8(utf8, references && placement.markup.kind == MarkupKind::html, out, unencodable))
        faults.push_back("holds '" + unencodable + "', which " + placement.charset.name() + " cannot hold");
}

class Placer {
public:
    Placer(const Segment& segment, const Placement& placement, std::string& out, std::vector<std::string>& faults)
        : segment_(segment), placement_(placement), out_(out), faults_(faults)
    {
        for (const Part& part : segment.parts)
            if (part.kind == PartKind::piece || part.kind == PartKind::comment)
                available_[placement.charset.to_utf8(collapsed(part.bytes)).value_or("")].push_back(part.bytes);
    }

    void run(std::string_view text, bool at_start);
    void piece(std::string_view bytes, bool cut_off);
    bool finish();

private:
    const Segment& segment_;
    const Placement& placement_;
    std::string& out_;
    std::vector<std::string>& faults_;
    std::map<std::string, std::deque<std::string_view>> available_; // the segment's pieces left
    struct Added {
        std::string_view bytes;
        bool cut_off;
    };
    std::vector<Added> added_;
};

void Placer::run(std::string_view text, bool at_start)
{
    bool ipf = placement_.markup.kind == MarkupKind::ipf;
    const char* core = segment_.core.data();
    const bool core_at_line_start = core == placement_.document.data() || core[-1] == '\n';
    bool line_start = at_start && core_at_line_start;
    std::string utf8;
    for (char c : text) {
        if (ipf && c == '.' && line_start) {
            faults_.push_back("puts '.' first on a line, where IPF reads a dot command (write &per. for it)");
            ipf = false; // said once
        }
        line_start = c == '\n';
        if (c == '\n')
            utf8 += placement_.line_end;
        else
            utf8 += c;
    }
    const bool references = segment_.state == html::TextState::data || segment_.state == html::TextState::rcdata;
    write_text(utf8, placement_, references, out_, faults_);
}

void Placer::piece(std::string_view bytes, bool cut_off)
{
    if (!cut_off && placement_.markup.kind == MarkupKind::ipf && is_ipf_symbol(bytes)) {
        out_ += bytes;
        return;
    }
    auto left = available_.find(collapsed(bytes));
    if (cut_off || left == available_.end() || left->second.empty()) {
        added_.push_back({bytes, cut_off});
        return;
    }
    placement_.write_piece(left->second.front());
    left->second.pop_front();
}

bool Placer::finish()
{
    const MarkupKind kind = placement_.markup.kind;
    std::vector<std::string_view> lacking;
    for (const auto& [form, pieces] : available_)
        for (std::string_view piece : pieces) lacking.push_back(piece);
    // A piece added where one of the same element is lacking was changed.
    for (const auto& [added, cut_off] : added_) {
        const PieceInfo info = classify_piece(added, kind);
        auto same = std::find_if(lacking.begin(), lacking.end(), [&](std::string_view l) {
            PieceInfo other = classify_piece(l, kind);
            return !info.name.empty() && other.name == info.name && other.closing == info.closing;
        });
        if (same != lacking.end()) {
            faults_.push_back("changes " + shown(*same) + " to " + shown(added));
            lacking.erase(same);
        } else {
            faults_.push_back("adds " + shown(added) + (is_markup_typed_as_text(added, cut_off, kind) ? escape_hint(added, kind) : ""));
        }
    }
    for (std::string_view piece : lacking) faults_.push_back("lacks " + shown(piece));
    return faults_.empty();
}

} // namespace

std::string_view line_end_of(std::string_view core, std::string_view document)
{
    for (std::string_view where : {core, document}) {
        std::size_t lf = where.find('\n');
        if (lf != std::string_view::npos) return lf > 0 && where[lf - 1] == '\r' ? "\r\n" : "\n";
    }
    return "\n";
}

bool place_translation(const Segment& segment, std::string_view translation, const Placement& placement,
                       std::string& out, std::vector<std::string>& faults)
{
    const std::size_t faults_before = faults.size();
    if (has_foreign_control(translation)) faults.push_back("holds a control byte, which no document text may hold");
    std::vector<std::string> found;
    Placer placer(segment, placement, out, found);
    if (segment.state == html::TextState::cdata && translation.find("]]>") != std::string_view::npos)
        faults.push_back("holds ]]>, which would end the CDATA section it stands in");
    if (placement.markup.kind == MarkupKind::html) {
        // Read as the segment's text is read: RCDATA in a title stays text.
        html::TokenizerOptions options;
        options.switch_states = false;
        options.initial_state = segment.state;
        options.last_start_tag = segment.state_element;
        html::Tokenizer tokenizer(translation, options);
        html::Token token;
        for (bool first = true; tokenizer.next(token); first = false) {
            const std::string_view bytes = token.bytes.in(translation);
            if (token.kind == html::TokenKind::text)
                placer.run(bytes, first);
            else
                placer.piece(bytes, token.kind == html::TokenKind::ignored && bytes != "</>");
        }
    } else {
        const SeparatedDocument separated = separate_document(translation, placement.markup.markup);
        bool first = true;
        for (const Element& e : separated.elements) {
            if (e.is_run())
                placer.run(e.bytes, first);
            else
                placer.piece(e.bytes, e.kind == ElementKind::cut_off_piece);
            first = false;
        }
    }
    placer.finish();
    faults.insert(faults.end(), found.begin(), found.end());
    return faults.size() == faults_before;
}

bool place_attribute(std::string_view translation, const Placement& placement, std::string& out,
                     std::vector<std::string>& faults)
{
    const std::size_t faults_before = faults.size();
    if (has_foreign_control(translation)) faults.push_back("holds a control byte, which no document text may hold");
    const bool html = placement.markup.kind == MarkupKind::html;
    std::string utf8;
    for (char c : translation) {
        if (c == '"' || c == '\'') {
            if (html) {
                utf8 += c == '"' ? "&quot;" : "&#39;";
                continue;
            }
            faults.push_back(std::string("holds the quote character ") + c +
                             ", which an attribute value cannot hold in this markup");
            break;
        }
        if (c == '\n')
            utf8 += placement.line_end;
        else
            utf8 += c;
    }
    write_text(utf8, placement, true, out, faults);
    return faults.size() == faults_before;
}

} // namespace detag::po
