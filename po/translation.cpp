#include "translation.h"

#include "attributes.h"
#include "detag/elements.h"
#include "detag/html_tokens.h"
#include "html_segments.h"
#include "piece_kind.h"
#include "text_forms.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <set>

namespace detag::po {

namespace {

constexpr std::size_t shown_piece_length = 60;

std::string shown(std::string_view piece) { return shown_text(piece, shown_piece_length); }

bool is_ipf_symbol(std::string_view piece)
{
    // The shortest symbol has three bytes, such as "&x."; "&." has no name and is none.
    if (piece.size() < 3 || piece.front() != '&' || piece.back() != '.') return false;
    for (char c : piece.substr(1, piece.size() - 2))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// Whether IPF reads a dot command in the text: a '.' first on a line, which a line feed or
// a lone CR begins. `at_line_start`: whether the text begins a line of the document.
bool puts_dot_first_on_a_line(std::string_view text, bool at_line_start)
{
    // In "a\n.b" the line feed sets the flag and the '.' after it is found; in "a\n .b" the space
    // has cleared it again.
    bool line_start = at_line_start;
    for (char c : text) {
        if (c == '.' && line_start) return true;
        line_start = c == '\n' || c == '\r';
    }
    return false;
}

constexpr const char* dot_command_fault = "puts '.' first on a line, where IPF reads a dot command (write &per. for it)";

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
        for (const Part& part : segment.parts) {
            if (part.kind == PartKind::text || part.kind == PartKind::symbol) continue;
            std::string_view form = part.bytes; // a UTF-8 piece whose blanks are collapsed already, as most are
            if (!placement.charset.is_utf8() || !is_collapsed(part.bytes)) {
                std::string made = collapsed(part.bytes);
                if (!placement.charset.is_utf8()) made = placement.charset.to_utf8(made).value_or("");
                form = made_forms_.emplace_back(std::move(made));
            }
            available_.push_back({form, part.bytes});
            if (part.kind == PartKind::left_out) left_out_.insert(part.bytes.data());
        }
        std::stable_sort(available_.begin(), available_.end(),
                         [](const Available& a, const Available& b) { return a.form < b.form; });
        taken_.assign(available_.size(), 0);
    }

    void run(std::string_view text, bool at_start);
    void piece(std::string_view bytes, bool cut_off);
    bool finish();

private:
    void check_nesting();
    // A piece of the document in UTF-8, as a message shows it.
    std::string readable(std::string_view piece) const
    {
        return placement_.charset.to_utf8(piece).value_or(std::string(piece));
    }

    const Segment& segment_;
    const Placement& placement_;
    std::string& out_;
    std::vector<std::string>& faults_;
    // The segment's pieces by their collapsed UTF-8 form, in the order of the forms and of
    // the segment within each: a piece of the translation takes the first of its form left.
    struct Available {
        std::string_view form; // the piece's bytes, or one of made_forms_
        std::string_view bytes;
    };
    std::deque<std::string> made_forms_; // which never moves them: the forms are views of them
    std::vector<Available> available_;
    // At the first piece of each form: how many of that form are taken (those first).
    std::vector<std::size_t> taken_;
    struct Added {
        std::string_view bytes;
        bool cut_off;
    };
    std::vector<Added> added_;
    std::vector<std::string_view> placed_; // the segment's pieces, in the translation's order
    std::set<const char*> left_out_;       // where its inline elements left out begin
    bool dot_fault_said_ = false;
};

void Placer::run(std::string_view text, bool at_start)
{
    const char* core = segment_.core.data();
    const bool core_at_line_start = core == placement_.document.data() || core[-1] == '\n' || core[-1] == '\r';
    if (placement_.markup.kind == MarkupKind::ipf && !dot_fault_said_ &&
        puts_dot_first_on_a_line(text, at_start && core_at_line_start)) {
        faults_.push_back(dot_command_fault);
        dot_fault_said_ = true;
    }
    const bool references = segment_.state == html::TextState::data || segment_.state == html::TextState::rcdata;
    if (placement_.line_end == "\n" || text.find('\n') == std::string_view::npos) {
        write_text(text, placement_, references, out_, faults_);
        return;
    }
    // Each "\n" becomes the segment's line end; the runs between go in whole.
    std::string utf8;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t lf = std::min(text.find('\n', at), text.size());
        utf8.append(text.data() + at, lf - at);
        if (lf == text.size()) break;
        utf8 += placement_.line_end;
        at = lf + 1;
    }
    write_text(utf8, placement_, references, out_, faults_);
}

void Placer::piece(std::string_view bytes, bool cut_off)
{
    if (!cut_off && placement_.markup.kind == MarkupKind::ipf && is_ipf_symbol(bytes)) {
        out_ += bytes;
        return;
    }
    if (!cut_off) {
        std::string made;
        const std::string_view form = is_collapsed(bytes) ? bytes : std::string_view(made = collapsed(bytes));
        const auto first = std::lower_bound(available_.begin(), available_.end(), form,
                                            [](const Available& a, std::string_view f) { return a.form < f; });
        if (first != available_.end() && first->form == form) {
            const auto group = static_cast<std::size_t>(first - available_.begin());
            const std::size_t left = group + taken_[group];
            if (left < available_.size() && available_[left].form == form) {
                placement_.write_piece(available_[left].bytes);
                placed_.push_back(available_[left].bytes);
                ++taken_[group];
                return;
            }
        }
    }
    added_.push_back({bytes, cut_off});
}

bool Placer::finish()
{
    const MarkupKind kind = placement_.markup.kind;
    std::vector<std::string_view> lacking;
    for (std::size_t group = 0; group < available_.size();) {
        std::size_t end = group + 1;
        while (end < available_.size() && available_[end].form == available_[group].form) ++end;
        for (std::size_t i = group + taken_[group]; i < end; ++i) lacking.push_back(available_[i].bytes);
        group = end;
    }
    // A piece added where one of the same element is lacking was changed: the first such
    // lacking piece is taken, found by the element's name and whether it closes.
    std::map<std::pair<std::string, bool>, std::deque<std::size_t>> lacking_by_element;
    for (std::size_t i = 0; i < lacking.size(); ++i) {
        PieceInfo info = classify_piece(lacking[i], kind);
        if (!info.name.empty()) lacking_by_element[{std::move(info.name), info.closing}].push_back(i);
    }
    std::vector<bool> changed(lacking.size(), false);
    for (const auto& [added, cut_off] : added_) {
        PieceInfo info = classify_piece(added, kind);
        auto same = info.name.empty() ? lacking_by_element.end() : lacking_by_element.find({std::move(info.name), info.closing});
        if (same != lacking_by_element.end() && !same->second.empty()) {
            const std::size_t i = same->second.front();
            same->second.pop_front();
            changed[i] = true;
            const ShownDifference difference = shown_difference(readable(lacking[i]), added, shown_piece_length);
            faults_.push_back("changes " + difference.from + " to " + difference.to);
        } else {
            const Markup& markup = placement_.markup.markup;
            // In HTML a '<' that opens nothing is text already; one that opens a tag the
            // translation's end cuts off was likely meant as text.
            const bool typed = kind == MarkupKind::html ? cut_off : kind != MarkupKind::custom && is_typed_markup(added, markup);
            const auto opener = static_cast<unsigned char>(added.front());
            faults_.push_back("adds " + shown(added) + (typed ? " (" + typed_markup_advice(markup.on, opener) + ")" : ""));
        }
    }
    for (std::size_t i = 0; i < lacking.size(); ++i)
        if (!changed[i]) faults_.push_back("lacks " + shown(readable(lacking[i])));
    if (added_.empty() && lacking.empty()) check_nesting();
    return faults_.empty();
}

// With every piece in place: a translation that closes an element before it opens it
// (</b>Hallo<b>, :ehp2.Hallo:hp2.) puts markup where the document has none. Each element's
// count of open pieces may go as low as it goes in the segment, which may begin inside an
// element; pieces in another order (<i>y</i> <b>x</b>) and elements crossing each other
// (<b><i>x</b></i>) stay the translator's to choose. Custom markup names no elements
// (classify_piece gives its pieces no name), so nothing is checked there.
void Placer::check_nesting()
{
    // In the segment's own order (as most translations keep it), they nest as the document's do.
    auto piece = placed_.begin();
    for (const Part& part : segment_.parts) {
        if (part.kind == PartKind::text || part.kind == PartKind::symbol) continue;
        if (piece == placed_.end() || piece->data() != part.bytes.data()) break;
        ++piece;
    }
    if (piece == placed_.end()) return;

    const MarkupKind kind = placement_.markup.kind;
    std::map<std::string, int> open, lowest; // by element, in the segment
    for (const Part& part : segment_.parts) {
        if (part.kind != PartKind::piece) continue;
        const PieceInfo info = classify_piece(part.bytes, kind);
        if (info.name.empty() || info.self_closing) continue;
        int& count = open[info.name];
        count += info.closing ? -1 : 1;
        lowest[info.name] = std::min(lowest[info.name], count);
    }
    open.clear();
    std::set<std::string> said;
    for (std::string_view placed : placed_) {
        if (left_out_.count(placed.data())) continue; // whole: it opens and closes its element
        const PieceInfo info = classify_piece(placed, kind);
        if (info.name.empty() || info.self_closing) continue;
        int& count = open[info.name];
        count += info.closing ? -1 : 1;
        if (count < lowest[info.name] && said.insert(info.name).second)
            faults_.push_back("closes " + shown(readable(placed)) + " before it opens " + element_label(kind, info.name));
    }
}

// Gathers the parts of an inline element left out of translation into one piece, as the
// document's reading passes over its content: to the end tag that closes it, counting the
// elements of its name inside it. One left open by the text's end stays as its parts.
class LeftOutGrouping {
public:
    explicit LeftOutGrouping(std::vector<TranslationPart>& parts) : parts_(parts) {}

    // After each tag is added to the parts: its element's name, whether it closes one or
    // opens one, and whether it begins an inline element left out.
    void tag(const std::string& name, bool closing, bool opens, bool begins_left_out)
    {
        if (depth_ == 0) {
            if (!begins_left_out) return;
            first_ = parts_.size() - 1;
            name_ = name;
            depth_ = 1;
            return;
        }
        if (name != name_) return;
        depth_ += closing ? -1 : opens ? 1 : 0;
        if (depth_ > 0) return;
        const char* begin = parts_[first_].bytes.data();
        const char* end = parts_.back().bytes.data() + parts_.back().bytes.size();
        parts_.resize(first_);
        parts_.push_back({std::string_view(begin, static_cast<std::size_t>(end - begin)), false, false});
    }

private:
    std::vector<TranslationPart>& parts_;
    std::size_t first_ = 0;
    std::string name_;
    int depth_ = 0;
};

} // namespace

// Looks at the first line feed only, in the core before the document, so a segment keeps its own
// line end where a document mixes them. "a\r\nb" gives "\r\n"; without a line feed in either, the
// answer is "\n".
std::string_view line_end_of(std::string_view core, std::string_view document)
{
    for (std::string_view where : {core, document}) {
        std::size_t lf = where.find('\n');
        if (lf != std::string_view::npos) return lf > 0 && where[lf - 1] == '\r' ? "\r\n" : "\n";
    }
    return "\n";
}

std::vector<TranslationPart> translation_parts(std::string_view text, const MarkupChoice& markup, html::TextState state,
                                               const std::string& state_element, const SkippedElements& skipped)
{
    std::vector<TranslationPart> parts;
    LeftOutGrouping left_out_element(parts);
    if (markup.kind != MarkupKind::html) {
        for (const Element& e : separate_document(text, markup.markup).elements) {
            const bool cut_off = e.kind == ElementKind::cut_off_piece;
            parts.push_back({e.bytes, e.is_run(), cut_off});
            if (e.is_run() || cut_off || skipped.empty()) continue; // IPF leaves out only the elements named
            const PieceInfo info = classify_piece(e.bytes, markup.kind);
            if (info.name.empty()) continue;
            // As the document's reading counts them: every piece of the name opens but a closing one.
            left_out_element.tag(info.name, info.closing, !info.closing,
                                 !info.closing && info.role == PieceRole::inline_piece && is_skipped(skipped, info.name));
        }
        return parts;
    }
    // Read as the segment's text is read: RCDATA in a title stays text.
    html::TokenizerOptions options;
    options.switch_states = false;
    options.initial_state = state;
    options.last_start_tag = state_element;
    html::Tokenizer tokenizer(text, options);
    html::Token token;
    while (tokenizer.next(token)) {
        const std::string_view bytes = token.bytes.in(text);
        const bool is_text = token.kind == html::TokenKind::text;
        if (is_text && !parts.empty() && parts.back().is_text && parts.back().bytes.data() + parts.back().bytes.size() == bytes.data()) {
            parts.back().bytes = std::string_view(parts.back().bytes.data(), parts.back().bytes.size() + bytes.size());
            continue;
        }
        parts.push_back({bytes, is_text, token.kind == html::TokenKind::ignored && bytes != "</>"});
        const bool start = token.kind == html::TokenKind::start_tag;
        if (!start && token.kind != html::TokenKind::end_tag) continue;
        const bool opens = start && !token.self_closing;
        left_out_element.tag(token.name, !start, opens,
                             opens && !is_void_element(token.name) && is_inline_element(token.name) &&
                                 left_out(text, token, skipped));
    }
    return parts;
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
    bool first = true;
    for (const TranslationPart& part :
         translation_parts(translation, placement.markup, segment.state, segment.state_element, placement.skipped)) {
        if (part.is_text)
            placer.run(part.bytes, first);
        else
            placer.piece(part.bytes, part.cut_off);
        first = false;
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
    // A value stands inside its tag, never first on a line; a line it starts is another matter.
    if (placement.markup.kind == MarkupKind::ipf && puts_dot_first_on_a_line(translation, false))
        faults.push_back(dot_command_fault);
    std::string utf8;
    for (char c : translation) {
        // Both quote characters are written as references, whichever one encloses the value, so
        // that one need not be known here.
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
    // HTML decodes references in attribute values whatever state the surrounding text is read in,
    // so they are allowed here without asking.
    write_text(utf8, placement, true, out, faults);
    return faults.size() == faults_before;
}

} // namespace detag::po
