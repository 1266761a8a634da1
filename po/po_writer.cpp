#include "po_writer.h"

#include "detag/text.h"

#include <algorithm>
#include <array>

namespace detag::po {

namespace {

constexpr std::size_t page_width = 79;

// ---- Where a line of a string may end, as gettext's writer finds it -------------------
// gettext wraps a string at the line break opportunities of Unicode (UAX #14); these are
// the classes and rules of that algorithm that text in documents meets. A character of
// another script counts as a letter, a CJK ideograph or kana as one that lines may break
// around.

enum class BreakClass { AL, SP, BA, HY, CL, CP, EX, IS, SY, OP, QU, GL, NS, B2, IN, PR, PO, NU, ID, CM, ZW };

BreakClass ascii_class(unsigned char c)
{
    switch (c) {
    case ' ': return BreakClass::SP;
    case '\t': case '|': return BreakClass::BA;
    case '-': return BreakClass::HY;
    case '}': return BreakClass::CL;
    case ')': case ']': return BreakClass::CP;
    case '!': case '?': return BreakClass::EX;
    case ',': case '.': case ':': case ';': return BreakClass::IS;
    case '/': return BreakClass::SY;
    case '(': case '[': case '{': return BreakClass::OP;
    case '"': case '\'': return BreakClass::QU;
    case '$': case '+': case '\\': return BreakClass::PR;
    case '%': return BreakClass::PO;
    default: return c >= '0' && c <= '9' ? BreakClass::NU : c < 0x20 || c == 0x7f ? BreakClass::CM : BreakClass::AL;
    }
}

BreakClass break_class(char32_t cp)
{
    if (cp < 0x80) return ascii_class(static_cast<unsigned char>(cp));
    if (cp == 0xA0 || cp == 0x202F || cp == 0x2007 || cp == 0x2011) return BreakClass::GL;
    if (cp == 0xAB || cp == 0xBB || (cp >= 0x2018 && cp <= 0x201F) || cp == 0x2039 || cp == 0x203A) return BreakClass::QU;
    if (cp == 0x2014) return BreakClass::B2;
    if (cp == 0x2010 || cp == 0x2012 || cp == 0x2013 || (cp >= 0x2000 && cp <= 0x200A && cp != 0x2007)) return BreakClass::BA;
    if (cp == 0x200B) return BreakClass::ZW;
    if (cp == 0x2024 || cp == 0x2025 || cp == 0x2026) return BreakClass::IN;
    if (cp == 0xB0 || cp == 0x2030 || cp == 0x2032 || cp == 0x2033 || cp == 0x20A7) return BreakClass::PO;
    if (cp == 0xA3 || cp == 0xA5 || cp == 0xB1 || cp == 0x20AC || cp == 0x2116) return BreakClass::PR;
    if ((cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x200C && cp <= 0x200F)) return BreakClass::CM;
    if (cp == 0x3001 || cp == 0x3002 || cp == 0xFF0C || cp == 0xFF0E) return BreakClass::CL;
    if (cp == 0x3008 || cp == 0x300A || cp == 0x300C || cp == 0x300E || cp == 0x3010 || cp == 0xFF08) return BreakClass::OP;
    if (cp == 0x3009 || cp == 0x300B || cp == 0x300D || cp == 0x300F || cp == 0x3011) return BreakClass::CL;
    if (cp == 0xFF09) return BreakClass::CP;
    if (cp == 0x3005 || cp == 0x303B || cp == 0x309D || cp == 0x309E || cp == 0x30FB || cp == 0x30FC || cp == 0x30FD ||
        cp == 0x30FE)
        return BreakClass::NS;
    if ((cp >= 0x2E80 && cp <= 0x2FFF) || (cp >= 0x3003 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
        (cp >= 0xFF01 && cp <= 0xFF60) || (cp >= 0x20000 && cp <= 0x3FFFD))
        return BreakClass::ID;
    return BreakClass::AL;
}

// The columns a character takes on a terminal, as gettext counts them.
int width_of(char32_t cp)
{
    if (cp >= 0x0300 && cp <= 0x036F) return 0;
    if (cp == 0x200B || (cp >= 0x200C && cp <= 0x200F)) return 0;
    const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF && cp != 0x303F) ||
                      (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE6F) ||
                      (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
    return wide ? 2 : 1;
}

enum class Pair { direct, indirect, prohibited };

// Whether a line may break between a character of class `before` and one of class `after`:
// directly (no blank between), only after blanks (indirect), or never.
Pair pair_rule(BreakClass before, BreakClass after)
{
    using B = BreakClass;
    auto in = [](B c, std::initializer_list<B> set) { return std::find(set.begin(), set.end(), c) != set.end(); };
    if (in(after, {B::CL, B::CP, B::EX, B::IS, B::SY}) || before == B::OP) return Pair::prohibited;
    if ((before == B::QU && after == B::OP) || (in(before, {B::CL, B::CP}) && after == B::NS) ||
        (before == B::B2 && after == B::B2))
        return Pair::prohibited;
    if (after == B::CM || after == B::ZW) return Pair::prohibited;
    if (before == B::ZW) return Pair::direct;
    if (before == B::GL || after == B::QU || before == B::QU) return Pair::indirect;
    if (after == B::GL) return in(before, {B::BA, B::HY}) ? Pair::direct : Pair::indirect;
    if (in(after, {B::BA, B::HY, B::NS, B::IN})) return Pair::indirect;
    if ((before == B::AL && after == B::NU) || (before == B::NU && after == B::AL)) return Pair::indirect;
    if ((before == B::PR && after == B::ID) || (before == B::ID && after == B::PO)) return Pair::indirect;
    if ((in(before, {B::PR, B::PO}) && after == B::AL) || (before == B::AL && in(after, {B::PR, B::PO}))) return Pair::indirect;
    if ((in(before, {B::CL, B::CP, B::NU}) && in(after, {B::PO, B::PR})) || (in(before, {B::PO, B::PR}) && after == B::OP) ||
        (in(before, {B::PO, B::PR, B::HY, B::IS, B::NU, B::SY}) && after == B::NU))
        return Pair::indirect;
    if (before == B::AL && after == B::AL) return Pair::indirect;
    if ((in(before, {B::AL, B::NU}) && after == B::OP) || (before == B::CP && in(after, {B::AL, B::NU}))) return Pair::indirect;
    return Pair::direct;
}

// ascii_class of every ASCII byte, looked up once for each character of a long string.
BreakClass table_ascii_class(unsigned char c)
{
    static const auto table = [] {
        std::array<BreakClass, 0x80> classes{};
        for (unsigned byte = 0; byte < classes.size(); ++byte) classes[byte] = ascii_class(static_cast<unsigned char>(byte));
        return classes;
    }();
    return table[c];
}

constexpr std::size_t break_classes = static_cast<std::size_t>(BreakClass::ZW) + 1;

// pair_rule for every two classes, looked up once for each character of a long string.
Pair table_pair_rule(BreakClass before, BreakClass after)
{
    static const auto table = [] {
        std::array<std::array<Pair, break_classes>, break_classes> rules{};
        for (std::size_t b = 0; b < break_classes; ++b)
            for (std::size_t a = 0; a < break_classes; ++a)
                rules[b][a] = pair_rule(static_cast<BreakClass>(b), static_cast<BreakClass>(a));
        return rules;
    }();
    return table[static_cast<std::size_t>(before)][static_cast<std::size_t>(after)];
}

// The escape that stands for a byte in a PO string, or nothing.
const char* escape_of(char c)
{
    switch (c) {
    case '\a': return "a";
    case '\b': return "b";
    case '\f': return "f";
    case '\n': return "n";
    case '\r': return "r";
    case '\t': return "t";
    case '\v': return "v";
    case '\\': return "\\";
    case '"': return "\"";
    default: return nullptr;
    }
}

bool needs_no_escape(char c) { return static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\'; }

// `text` with its bytes escaped, as it stands between the quotes, in `out`.
void escape_into(std::string& out, std::string_view text)
{
    out.clear();
    for (std::size_t at = 0; at < text.size();) {
        std::size_t plain = at;
        while (plain < text.size() && needs_no_escape(text[plain])) ++plain;
        out.append(text.data() + at, plain - at);
        if ((at = plain) == text.size()) break;
        if (const char* escape = escape_of(text[at])) {
            out += '\\';
            out += *escape;
        } else {
            out += text[at];
        }
        ++at;
    }
}

// Finds where gettext ends the lines of a string: fed its characters in turn, it notes the
// break opportunities of the rules above and, where a line grows beyond the page, the last
// opportunity before, as an offset in the escaped text.
class LineBreaker {
public:
    explicit LineBreaker(int first_column) : column_(first_column) {}

    // A character whose escaped bytes begin at `begin`; `glued`: inside an escape;
    // `never_before`: no line may end before it (the "\n" that ends a line of the string).
    void add(std::size_t begin, BreakClass cls, int width, bool glued, bool never_before)
    {
        bool may = false;
        if (cls == BreakClass::SP) {
            blanks_between_ = has_before_;
        } else {
            if (has_before_ && !glued) {
                const Pair rule = table_pair_rule(before_, cls);
                may = rule == Pair::direct || (rule == Pair::indirect && blanks_between_);
            }
            // A combining mark takes its base's class.
            if (cls != BreakClass::CM || !has_before_) before_ = cls, has_before_ = true;
            blanks_between_ = false;
        }
        if (may && !never_before) {
            if (has_last_ && column_ + piece_ > line_room) {
                breaks_.push_back(last_);
                column_ = 0;
            }
            has_last_ = true;
            last_ = begin;
            column_ += piece_;
            piece_ = 0;
        }
        piece_ += width;
    }

    // More characters of the class just added, `width` columns together, where no line can
    // end: a letter after a letter (no blank between) or a blank after a blank.
    void add_same(int width) { piece_ += width; }

    // Whether a line is broken yet.
    bool broken() const { return !breaks_.empty(); }

    // The offsets where the second and later lines begin.
    std::vector<std::size_t> finish()
    {
        if (has_last_ && column_ + piece_ > line_room) breaks_.push_back(last_);
        return std::move(breaks_);
    }

private:
    // The line's room: the page, less the quotes around it.
    static constexpr int line_room = static_cast<int>(page_width) - 2;
    BreakClass before_ = BreakClass::AL; // of the last character that is no blank
    bool has_before_ = false, blanks_between_ = false;
    std::size_t last_ = 0; // the last break opportunity
    bool has_last_ = false;
    int column_, piece_ = 0;
    std::vector<std::size_t> breaks_;
};

// Where the escaped lines of one line of a string (up to and with its "\n") begin after the
// first, which starts at column `first_column` (after the keyword, or 0); `text` is its
// escaped form. `first_only`: to tell whether it takes more than a line, stops at the first.
std::vector<std::size_t> line_breaks(std::string_view portion, std::string_view text, int first_column,
                                     bool first_only = false)
{
    // No character is wider than its escaped bytes, so a portion whose escaped bytes fit
    // the line is one line: most entries, which need no look at their characters.
    if (static_cast<std::size_t>(first_column) + text.size() + 2 <= page_width) return {};
    LineBreaker breaker(first_column);
    std::size_t begin = 0; // in the escaped text
    for (std::size_t at = 0; at < portion.size() && !(first_only && breaker.broken());) {
        const char c = portion[at];
        const auto byte = static_cast<unsigned char>(c);
        if (const char* escape = needs_no_escape(c) ? nullptr : escape_of(c)) {
            breaker.add(begin, BreakClass::PR, 1, false, c == '\n' && at + 1 == portion.size());
            breaker.add(begin + 1, ascii_class(static_cast<unsigned char>(*escape)), 1, true, false);
            begin += 2;
            ++at;
            continue;
        }
        std::size_t length = 1;
        if (byte < 0x80) {
            const BreakClass cls = table_ascii_class(byte);
            breaker.add(begin, cls, 1, false, false);
            // The rest of a run of letters or of blanks, none of which needs an escape, at once.
            if (cls == BreakClass::AL || cls == BreakClass::SP) {
                const std::size_t from = at + 1;
                while (at + length < portion.size() && static_cast<unsigned char>(portion[at + length]) < 0x80 &&
                       table_ascii_class(static_cast<unsigned char>(portion[at + length])) == cls)
                    ++length;
                breaker.add_same(static_cast<int>(at + length - from));
            }
        } else {
            const char32_t cp = decode_utf8(portion, at, length);
            if (length == 0) length = 1; // not UTF-8: a byte of its own
            breaker.add(begin, break_class(cp), length == 1 && cp >= 0x80 ? 1 : width_of(cp), false, false);
        }
        begin += length;
        at += length;
    }
    return breaker.finish();
}

// A document's name as a comment, a reference or a header field shows it: control bytes
// as '?', so that no name can begin a line of its own.
std::string comment_safe(std::string_view name)
{
    std::string safe(name);
    for (char& c : safe)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) c = '?';
    return safe;
}

void append_references(std::string& out, const std::vector<TemplateEntry::Reference>& references)
{
    out += "#:";
    std::size_t column = 2;
    for (const TemplateEntry::Reference& reference : references) {
        std::string_view document = reference.document;
        while (document.substr(0, 2) == "./") document.remove_prefix(2); // as gettext writes it
        std::string name = comment_safe(document);
        const std::string line = std::string(":").append(std::to_string(reference.line));
        const std::size_t width = name.size() + line.size() + 1; // gettext counts the name's bytes
        // A name with blanks in it goes between U+2068 and U+2069, as gettext writes it, so
        // that a reader does not part it at the blank.
        const bool isolated = name.find_first_of(" \t") != std::string::npos;
        if (column > 2 && column + width > page_width) {
            out += "\n#:";
            column = 2;
        }
        out += ' ';
        if (isolated) out += "\u2068";
        out += name;
        if (isolated) out += "\u2069";
        out += line;
        column += width;
    }
    out += "\n";
}

// About the bytes the entries take in a template, a little more rather than less, so that
// the template is not copied as it grows: a string's lines add their quotes and line end
// about every 70 bytes, and escapes a byte here and there.
std::size_t estimated_size(const std::vector<TemplateEntry>& entries)
{
    std::size_t size = 1024;
    for (const TemplateEntry& entry : entries) {
        size += entry.msgid.size() + entry.msgid.size() / 8 + 32;
        for (std::string_view comment : entry.comments) size += comment.size() + 4;
        for (const TemplateEntry::Reference& reference : entry.references) size += reference.document.size() + 24;
    }
    return size;
}

} // namespace

void append_quoted_field(std::string& out, std::string_view keyword, std::string_view text)
{
    bool first_line = true;
    std::size_t start = 0;
    std::string escaped;
    do {
        std::size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view portion = text.substr(start, end - start);
        escape_into(escaped, portion);
        // A string of several lines starts on the line after its keyword; one that fits
        // after it has no breaks. A string broken when it starts a line of its own is broken
        // after the keyword too (each line's end comes as early or earlier), so its lines
        // from the line's start tell it; only one they leave whole is tried after the keyword.
        std::vector<std::size_t> breaks;
        if (first_line && !portion.empty()) {
            const bool last_portion = end == text.size();
            if (last_portion) breaks = line_breaks(portion, escaped, 0);
            if (!last_portion || !breaks.empty() ||
                !line_breaks(portion, escaped, static_cast<int>(keyword.size()) + 1, true).empty()) {
                out.append(keyword).append(" \"\"\n");
                first_line = false;
                if (!last_portion) breaks = line_breaks(portion, escaped, 0);
            }
        } else if (!first_line) {
            breaks = line_breaks(portion, escaped, 0);
        }
        std::size_t from = 0;
        for (std::size_t i = 0; i <= breaks.size(); ++i) {
            const std::size_t to = i < breaks.size() ? breaks[i] : escaped.size();
            if (first_line) out.append(keyword).append(" ");
            first_line = false;
            out.append("\"").append(escaped, from, to - from).append("\"\n");
            from = to;
        }
        start = end;
    } while (start < text.size());
}

std::string quoted_field(std::string_view keyword, std::string_view text)
{
    std::string out;
    append_quoted_field(out, keyword, text);
    return out;
}

namespace {

// The bytes of a template piece by piece: the piece made so far goes to the sink once it
// holds a megabyte.
constexpr std::size_t template_piece_size = 1 << 20;

// Writes the template into `out`, handing `out` to `put` and emptying it whenever it holds a
// piece (never, without `put`).
void make_template_text(const std::vector<std::string>& header_fields, const std::string& title,
                        const std::vector<TemplateEntry>& entries, std::string& out,
                        const std::function<void(std::string_view)>* put)
{
    auto hand_over = [&out, put](bool last) {
        if (!put || (!last && out.size() < template_piece_size)) return;
        (*put)(out);
        out.clear();
    };
    // A translator's comment of several lines is a comment line for each, as gettext writes it.
    for (std::size_t start = 0; start <= title.size();) {
        std::size_t end = title.find('\n', start);
        if (end == std::string::npos) end = title.size();
        out += "# " + title.substr(start, end - start) + "\n";
        start = end + 1;
    }
    std::string header;
    for (const std::string& field : header_fields) header += comment_safe(field) + "\n"; // a field is one line
    out += "#, fuzzy\nmsgid \"\"\n" + quoted_field("msgstr", header);
    for (const TemplateEntry& entry : entries) {
        out += "\n";
        for (std::string_view comment : entry.comments) out.append("#. ").append(comment_safe(comment)).append("\n");
        if (!entry.references.empty()) append_references(out, entry.references);
        append_quoted_field(out, "msgid", entry.msgid);
        out += "msgstr \"\"\n";
        hand_over(false);
    }
    hand_over(true);
}

} // namespace

std::string template_text(const std::vector<std::string>& header_fields, const std::string& title,
                          const std::vector<TemplateEntry>& entries)
{
    std::string out;
    out.reserve(estimated_size(entries));
    make_template_text(header_fields, title, entries, out, nullptr);
    return out;
}

void write_template(const std::vector<std::string>& header_fields, const std::string& title,
                    const std::vector<TemplateEntry>& entries, const std::function<void(std::string_view)>& put)
{
    std::string out;
    out.reserve(template_piece_size + template_piece_size / 4);
    make_template_text(header_fields, title, entries, out, &put);
}

} // namespace detag::po
