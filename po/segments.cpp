#include "segments.h"

#include "attributes.h"
#include "detag/elements.h"
#include "html_segments.h"
#include "piece_kind.h"
#include "text_forms.h"

#include <algorithm>
#include <iterator>

namespace detag::po {

namespace {

// When the list is full the outermost element is dropped. That costs only label accuracy after
// deep nesting, since labels come from the innermost.
constexpr std::size_t max_open_elements = 64;

// Walks the elements of IPF and custom markup and gathers the text and inline pieces between
// two borders (block pieces, IPF dot lines, blank lines in custom markup).
class SegmentWalker {
public:
    SegmentWalker(std::string_view document, MarkupKind kind, const Charset& charset, const SkippedElements& skipped)
        : document_(document), kind_(kind), charset_(charset), skipped_(skipped)
    {
    }

    void run(std::string_view bytes);
    void piece(std::string_view bytes, bool cut_off);
    void finish(const SegmentSink& sink);

private:
    enum class Skip { none, dot_line };

    bool at_line_start(const char* at) const { return at == document_.data() || at[-1] == '\n'; }
    void add(PartKind kind, std::string_view bytes)
    {
        if (!bytes.empty() && skip_depth_ == 0) parts_.push_back({kind, bytes});
    }
    void border();
    void open_block(const PieceInfo& info);
    void add_attributes(std::string_view piece);
    std::string_view skip_in_run(std::string_view bytes, std::string_view until);
    std::string_view text_until_border(std::string_view bytes);

    bool offered(const std::vector<Part>& parts, std::string_view core) const;

    std::string_view document_;
    MarkupKind kind_;
    const Charset& charset_;
    const SkippedElements& skipped_;
    std::string skipped_name_; // the element left out being passed over, and how deep
    int skip_depth_ = 0;
    // Where that element begins, when it is inline: it becomes one piece of its sentence.
    const char* left_out_begin_ = nullptr;
    Skip skip_ = Skip::none;
    bool keeps_whitespace_ = false;
    std::vector<std::string> open_elements_;
    std::vector<Part> parts_;
    Segments segments_;
    Segments attribute_segments_;
};

} // namespace

void in_document_order(Segments text, Segments attributes, const SegmentSink& sink)
{
    auto t = text.begin(), a = attributes.begin();
    while (t != text.end() || a != attributes.end()) {
        // An attribute goes first only when it begins before the text, as std::merge orders them.
        if (a != attributes.end() && (t == text.end() || a->core.data() < t->core.data()))
            sink(std::move(*a++));
        else
            sink(std::move(*t++));
    }
}

// Stops at the first piece or symbol on either side and drops text parts that end up empty. The
// result tells border() whether another round may find more to strip.
bool trim_blanks(std::vector<Part>& parts)
{
    bool trimmed = false;
    while (!parts.empty() && parts.front().kind == PartKind::text) {
        std::string_view& b = parts.front().bytes;
        while (!b.empty() && is_blank(b.front())) b.remove_prefix(1), trimmed = true;
        if (!b.empty()) break;
        parts.erase(parts.begin());
    }
    while (!parts.empty() && parts.back().kind == PartKind::text) {
        std::string_view& b = parts.back().bytes;
        while (!b.empty() && is_blank(b.back())) b.remove_suffix(1), trimmed = true;
        if (!b.empty()) break;
        parts.pop_back();
    }
    return trimmed;
}

// Whether the first and the last part are an opening piece and the closing piece that
// belongs to it (not <b>x</b> y <b>z</b>, whose edges close and open other pairs).
bool enclosed_by_pair(const std::vector<Part>& parts, MarkupKind kind)
{
    if (parts.size() < 2 || parts.front().kind != PartKind::piece || parts.back().kind != PartKind::piece) return false;
    const PieceInfo opening = classify_piece(parts.front().bytes, kind);
    if (!makes_pair(opening, classify_piece(parts.back().bytes, kind))) return false;
    // Counts only pieces of the opening's name. In <b>x</b> y <b>z</b> the inner </b> takes the
    // depth to -1, so the edges are no pair; in <b>x<b>y</b></b> it goes 1, then 0, and they are.
    int depth = 0;
    for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
        if (parts[i].kind != PartKind::piece) continue;
        const PieceInfo inner = classify_piece(parts[i].bytes, kind);
        if (inner.name != opening.name) continue;
        depth += inner.closing ? -1 : 1;
        if (depth < 0) return false;
    }
    return depth == 0;
}

namespace {

// The control check covers the whole core, pieces included, while the letter must come from a text
// part: pieces and symbols alone make no segment.
bool SegmentWalker::offered(const std::vector<Part>& parts, std::string_view core) const
{
    if (has_foreign_control(core)) return false;
    return std::any_of(parts.begin(), parts.end(), [this](const Part& p) {
        return p.kind == PartKind::text && has_letter(charset_.to_utf8(p.bytes).value_or(""), false);
    });
}

void SegmentWalker::border()
{
    // A border inside an inline element left out (a dot line) ends its sentence where the
    // element begins; the rest of it is passed over.
    left_out_begin_ = nullptr;
    while (trim_blanks(parts_) || enclosed_by_pair(parts_, kind_)) {
        if (enclosed_by_pair(parts_, kind_)) {
            parts_.pop_back();
            parts_.erase(parts_.begin());
        }
    }
    if (!parts_.empty()) {
        const char* begin = parts_.front().bytes.data();
        const char* end = parts_.back().bytes.data() + parts_.back().bytes.size();
        std::string_view core(begin, static_cast<std::size_t>(end - begin));
        if (offered(parts_, core)) {
            std::string label = kind_ == MarkupKind::custom ? "paragraph"
                                : open_elements_.empty()     ? "no element"
                                                             : element_label(kind_, open_elements_.back());
            segments_.push_back({.core = core, .parts = std::move(parts_), .label = std::move(label), .state_element = {},
                                 .keeps_whitespace = keeps_whitespace_});
        }
    }
    parts_.clear();
}

// The elements that stand open, for naming a segment's element: a closing tag closes the
// nearest open element of its name and those opened inside it.
void SegmentWalker::open_block(const PieceInfo& info)
{
    if (info.name.empty()) return;
    if (info.closing) {
        auto open = std::find(open_elements_.rbegin(), open_elements_.rend(), info.name);
        // With a, b, c open, closing b leaves only a. next(open).base() is the forward iterator to
        // the element found; base() alone would point past it. A closing tag without an open match
        // changes nothing.
        if (open != open_elements_.rend()) open_elements_.erase(std::next(open).base(), open_elements_.end());
        return;
    }
    if (info.self_closing) return;
    if (open_elements_.size() == max_open_elements) open_elements_.erase(open_elements_.begin());
    open_elements_.push_back(info.name);
}

// Passes over what a skip covers in a run; returns the rest, after the skip has ended.
std::string_view SegmentWalker::skip_in_run(std::string_view bytes, std::string_view until)
{
    std::size_t end = bytes.find(until);
    // The skip stays on, so it continues into the pieces and runs that follow.
    if (end == std::string_view::npos) return {};
    skip_ = Skip::none;
    return bytes.substr(end + until.size());
}

// Adds the text up to the first border inside a run and returns the rest from the border.
std::string_view SegmentWalker::text_until_border(std::string_view bytes)
{
    if (kind_ == MarkupKind::ipf) {
        // A line that begins with '.' is a dot command or a comment: no text, to its end.
        for (std::size_t at = bytes.find('.'); at != std::string_view::npos; at = bytes.find('.', at + 1)) {
            if (at_line_start(bytes.data() + at)) {
                add(PartKind::text, bytes.substr(0, at));
                border();
                skip_ = Skip::dot_line;
                // The rest still begins with the '.', even when nothing was consumed; the skip set
                // above is what moves run() forward.
                return bytes.substr(at);
            }
        }
    } else if (kind_ == MarkupKind::custom) {
        // A blank line ends a paragraph.
        for (std::size_t lf = bytes.find('\n'); lf != std::string_view::npos; lf = bytes.find('\n', lf + 1)) {
            // In "a\n \t\nb" this passes the blank and the tab to the second "\n": "a\n" closes
            // the paragraph and "b" is returned. Other text there means no border, and the search
            // goes on.
            std::size_t next = lf + 1;
            while (next < bytes.size() && (bytes[next] == ' ' || bytes[next] == '\t' || bytes[next] == '\r')) ++next;
            if (next < bytes.size() && bytes[next] == '\n') {
                add(PartKind::text, bytes.substr(0, lf + 1));
                border();
                return bytes.substr(next + 1);
            }
        }
    }
    add(PartKind::text, bytes);
    return {};
}

void SegmentWalker::run(std::string_view bytes)
{
    while (!bytes.empty()) {
        switch (skip_) {
        case Skip::dot_line: bytes = skip_in_run(bytes, "\n"); break;
        case Skip::none: bytes = text_until_border(bytes); break;
        }
    }
}

// Whether the last line that a piece begins holds a '.' first: an IPF dot line, whose
// rest is no text either.
bool ends_in_dot_line(std::string_view piece)
{
    const std::size_t lf = piece.rfind('\n');
    return lf != std::string_view::npos && lf + 1 < piece.size() && piece[lf + 1] == '.';
}

void SegmentWalker::piece(std::string_view bytes, bool cut_off)
{
    if (skip_ == Skip::dot_line) {
        if (bytes.find('\n') != std::string_view::npos && !ends_in_dot_line(bytes)) skip_ = Skip::none;
        return;
    }
    if (kind_ == MarkupKind::ipf && ends_in_dot_line(bytes)) {
        border();
        skip_ = Skip::dot_line;
        return;
    }
    if (cut_off) {
        border();
        return;
    }
    const PieceInfo info = classify_piece(bytes, kind_);
    // An element left out, with the elements of its name inside it; dot lines in it are
    // still told, so that a tag in a comment line neither opens nor ends it.
    if (skip_depth_ > 0) {
        if (info.name == skipped_name_) skip_depth_ += info.closing ? -1 : 1;
        if (skip_depth_ == 0 && left_out_begin_) {
            const auto length = static_cast<std::size_t>(bytes.data() + bytes.size() - left_out_begin_);
            add(PartKind::left_out, std::string_view(left_out_begin_, length));
            left_out_begin_ = nullptr;
        }
        return;
    }
    if (!info.closing && !info.name.empty() && is_skipped(skipped_, info.name)) {
        // A block element left out ends the segment; an inline one (:hp2. to :ehp2.) stays
        // in its sentence, whole, as one piece.
        if (info.role == PieceRole::inline_piece)
            left_out_begin_ = bytes.data();
        else
            border();
        skipped_name_ = info.name;
        skip_depth_ = 1;
        return;
    }
    add_attributes(bytes);
    switch (info.role) {
    case PieceRole::inline_piece: add(PartKind::piece, bytes); return;
    case PieceRole::symbol: add(PartKind::symbol, bytes); return;
    case PieceRole::comment:
    case PieceRole::block: break;
    }
    border();
    open_block(info);
    if (keeps_whitespace(kind_, info.name)) keeps_whitespace_ = !info.closing;
}

void SegmentWalker::add_attributes(std::string_view piece)
{
    for (const ReadableAttribute& attribute : readable_attributes(piece, kind_)) {
        std::vector<Part> parts{{PartKind::text, attribute.value}};
        trim_blanks(parts);
        if (parts.empty() || !offered(parts, parts.front().bytes)) continue;
        const std::string_view core = parts.front().bytes;
        attribute_segments_.push_back({.core = core, .parts = std::move(parts), .label = attribute.label, .state_element = {},
                                       .quote = attribute.quote});
    }
}

void SegmentWalker::finish(const SegmentSink& sink)
{
    border();
    in_document_order(std::move(segments_), std::move(attribute_segments_), sink);
}

} // namespace

void read_segments(std::string_view document, const MarkupChoice& markup, const Charset& charset,
                   const SkippedElements& skipped, const SegmentSink& sink)
{
    if (markup.kind == MarkupKind::html) {
        html_segments(document, charset, skipped, sink);
        return;
    }
    SegmentWalker walker(document, markup.kind, charset, skipped);
    for (const Element& e : separate_document(document, markup.markup).elements) {
        if (e.is_run())
            walker.run(e.bytes);
        else
            walker.piece(e.bytes, e.kind == ElementKind::cut_off_piece);
    }
    walker.finish(sink);
}

Segments offered_segments(std::string_view document, const MarkupChoice& markup, const Charset& charset,
                          const SkippedElements& skipped)
{
    Segments segments;
    read_segments(document, markup, charset, skipped, [&segments](Segment&& s) { segments.push_back(std::move(s)); });
    return segments;
}

// Whitespace is kept only in text parts; pieces and symbols are collapsed even in a segment that
// keeps it. The parts are joined in the document's charset and converted once, and a failed
// conversion gives an empty string.
std::string entry_text(const Segment& segment, MarkupKind kind, const Charset& charset)
{
    if (kind == MarkupKind::html) return html_entry_text(segment, charset);
    std::string text;
    for (const Part& part : segment.parts) {
        if (part.kind == PartKind::text && segment.keeps_whitespace)
            append_verbatim(text, part.bytes);
        else
            append_collapsed(text, part.bytes);
    }
    return charset.to_utf8(text).value_or("");
}

} // namespace detag::po
