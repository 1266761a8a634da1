#include "po_reader.h"

#include "text_forms.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

namespace detag::po {

namespace {

// No line feed here: read_po has already cut the lines there.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// The part of a path after its last '/', as base_name gives it, without a copy.
std::string_view last_name(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted string with the escapes gettext reads: \n \t \r \a \b \f \v \\ \", up to
// three octal digits, and \x with hex digits up to \xff; false with `error` set when it is
// not one.
bool read_quoted(std::string_view s, std::string& out, std::string& error, bool& numeric_escape)
{
    s = trimmed(s);
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') {
        error = "a string in double quotes was expected";
        return false;
    }
    s = s.substr(1, s.size() - 2);
    // Where the next quote and the next backslash stand, each found again once passed.
    std::size_t quote = s.find('"'), backslash = s.find('\\');
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The bytes up to the next quote or escape go in whole.
        if (quote < i) quote = s.find('"', i);
        if (backslash < i) backslash = s.find('\\', i);
        const std::size_t plain = std::min({quote, backslash, s.size()});
        out.append(s.data() + i, plain - i);
        if ((i = plain) == s.size()) break;
        char c = s[i];
        if (c == '"') {
            error = "a double quote inside a string must be written \\\"";
            return false;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == s.size()) {
            error = "the string ends with a lone backslash";
            return false;
        }
        switch (c = s[i]) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'v': out += '\v'; break;
        case '\\': case '"': out += c; break;
        case 'x': {
            // Every hex digit belongs to the escape; the value stops growing beyond a byte,
            // so that no number of digits can wrap it round to a small one.
            unsigned value = 0;
            std::size_t digits = 0;
            for (; i + 1 < s.size() && hex_value(s[i + 1]) >= 0; ++digits)
                value = std::min(value * 16 + static_cast<unsigned>(hex_value(s[++i])), 0x100u);
            if (digits == 0 || value > 0xFF) {
                error = digits == 0 ? "\\x without a hex digit after it" : "a \\x escape beyond \\xff, the largest byte";
                return false;
            }
            out += static_cast<char>(value);
            numeric_escape = true;
            break;
        }
        default:
            if (c >= '0' && c <= '7') {
                unsigned value = static_cast<unsigned>(c - '0');
                for (int n = 1; n < 3 && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7'; ++n)
                    value = value * 8 + static_cast<unsigned>(s[++i] - '0');
                out += static_cast<char>(value & 0xFF); // \777 is the byte 0xFF, as gettext reads it
                numeric_escape = true;
                break;
            }
            // The whole character after the backslash; a byte that begins none, by its value.
            std::size_t length;
            decode_utf8(s, i, length);
            if (length == 0) {
                char byte[8];
                std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(c));
                error = std::string("an unknown escape: \\ before the byte ") + byte;
            } else {
                error = "an unknown escape \\" + shown_text(s.substr(i, length), length);
            }
            return false;
        }
    }
    return true;
}

} // namespace

// The reading of a PO file line by line, the lines as the file's bytes have them.
class PoLineReader {
public:
    PoLineReader(const std::string& name, std::vector<std::string>& errors, const PoReading& reading)
        : name_(name), errors_(errors), reading_(reading), document_name_(last_name(reading.document))
    {
    }
    // One line of the file; `utf8` tells whether its bytes are UTF-8 as they stand.
    void line(std::string_view text, std::size_t number, bool utf8);
    PoFile finish();
    // Room for about this many entries, so that they are not moved as they come.
    void expect_entries(std::size_t count)
    {
        file_.entries.reserve(count);
        file_.index.expect(count);
    }

private:
    // The string that a following line in quotes goes on with; none means that such a line is an
    // error.
    enum class Field { none, context, msgid, msgid_plural, msgstr, other_msgstr };

    void error(std::size_t line, const std::string& what) { errors_.push_back(name_ + ":" + std::to_string(line) + ": " + what); }
    void end_entry();
    void end_field();
    // Whether the reading keeps no msgstr of these bytes for the entry being read.
    bool drops_msgstr(std::string_view msgstr) const
    {
        return !reading_.keep_unplaced_msgstr && !msgstr.empty() && !(entry_.msgid.empty() && !entry_.context && !has_header_) &&
               (entry_.plural || entry_.fuzzy || msgstr == entry_.msgid);
    }
    void keyword(std::string_view word, std::string_view rest, std::size_t number);
    bool read_string(std::string_view quoted, std::size_t number, std::string& value);
    void comment(std::string_view text);

    void take_reference(std::string reference);

    const std::string& name_;
    std::vector<std::string>& errors_;
    const PoReading& reading_;
    std::string_view document_name_; // of reading_.document, after its last '/'
    PoEntry entry_;
    bool has_msgid_ = false, has_msgstr_ = false, started_ = false;
    Field field_ = Field::none;
    // The string of field_ as its lines have given it so far, put in place once the field
    // ends, in room of its size (appended line by line, it would keep the room it grew to);
    // and a keyword's own string, read before the field before it ends.
    std::string value_, keyword_value_;
    bool line_utf8_ = true;
    PoFile file_;
    bool has_header_ = false;
};

// The field read is over: its string goes where it belongs.
void PoLineReader::end_field()
{
    switch (field_) {
    case Field::context: *entry_.context += value_; break;
    case Field::msgid: entry_.msgid += value_; break;
    case Field::msgstr:
        // A later msgstr of the same entry replaces it, as in a keyword of its own.
        entry_.msgstr_dropped = drops_msgstr(value_);
        if (entry_.msgstr_dropped)
            entry_.msgstr.clear();
        else
            entry_.msgstr = value_;
        break;
    case Field::none: case Field::msgid_plural: case Field::other_msgstr: break;
    }
    value_.clear();
    field_ = Field::none;
}

void PoLineReader::end_entry()
{
    end_field();
    // Comments with no entry after them are dropped, as gettext's tools drop them.
    if (started_ && has_msgid_) {
        if (!has_msgstr_)
            error(entry_.line, "msgid without msgstr");
        else if (entry_.msgid.empty() && !entry_.context && !has_header_) {
            has_header_ = true;
            file_.header = entry_.msgstr;
        } else {
            // Dropped as its field ended, or now, where msgid_plural came after it.
            if (drops_msgstr(entry_.msgstr)) {
                std::string().swap(entry_.msgstr);
                entry_.msgstr_dropped = true;
            }
            file_.entries.push_back(std::move(entry_));
            if (const std::optional<std::size_t> first = file_.index.insert(file_.entries, file_.entries.size() - 1)) {
                const std::size_t line = file_.entries.back().line;
                file_.entries.pop_back();
                error(line, "a second entry for this msgid, the first at line " + std::to_string(file_.entries[*first].line));
            }
        }
    }
    entry_ = PoEntry{};
    has_msgid_ = has_msgstr_ = started_ = false;
    field_ = Field::none;
}

void PoLineReader::comment(std::string_view text)
{
    if (has_msgstr_) end_entry();
    started_ = true;
    if (text.substr(0, 2) == "#,") {
        std::string_view flags = text.substr(2);
        while (!flags.empty()) {
            std::size_t comma = flags.find(',');
            if (trimmed(flags.substr(0, comma)) == "fuzzy") entry_.fuzzy = true;
            flags = comma == std::string_view::npos ? std::string_view{} : flags.substr(comma + 1);
        }
    } else if (text.substr(0, 2) == "#:") {
        // References part at blanks; a name with blanks in it stands between U+2068 and
        // U+2069, as gettext writes it.
        constexpr std::string_view isolate_start = "\u2068", isolate_end = "\u2069";
        std::string_view refs = text.substr(2);
        while (!refs.empty()) {
            while (!refs.empty() && is_space(refs.front())) refs.remove_prefix(1);
            std::string reference;
            std::size_t from = 0;
            if (refs.substr(0, isolate_start.size()) == isolate_start) {
                const std::size_t close = refs.find(isolate_end);
                if (close != std::string_view::npos) {
                    reference = refs.substr(isolate_start.size(), close - isolate_start.size());
                    from = close + isolate_end.size();
                }
            }
            std::size_t end = from;
            while (end < refs.size() && !is_space(refs[end])) ++end;
            reference += refs.substr(from, end - from);
            if (!reference.empty()) take_reference(std::move(reference));
            refs.remove_prefix(end);
        }
    }
}

void PoLineReader::take_reference(std::string reference)
{
    entry_.has_references = true;
    if (!reading_.document.empty() && !entry_.names_document) {
        const std::string_view file = std::string_view(reference).substr(0, reference.rfind(':'));
        entry_.names_document = file == reading_.document || last_name(file) == document_name_;
    }
    if (reading_.keep_references) entry_.references.push_back(std::move(reference));
}

// A string of the line, its escapes read, appended to `value`; its bytes must be UTF-8 once
// they are. Nothing is appended where it is not.
bool PoLineReader::read_string(std::string_view quoted, std::size_t number, std::string& value)
{
    const std::size_t before = value.size();
    std::string why;
    bool numeric_escape = false;
    if (!read_quoted(quoted, value, why, numeric_escape)) {
        error(number, why);
        value.resize(before);
        return false;
    }
    // The string of a line of UTF-8 is UTF-8 unless an escape wrote a byte of its own:
    // the other escapes and the quotes it drops are ASCII.
    const std::string_view read = std::string_view(value).substr(before);
    const std::size_t bad = line_utf8_ && !numeric_escape ? std::string::npos : first_invalid_utf8(read);
    if (bad != std::string::npos) {
        // A line whose own bytes are not UTF-8 has had its error.
        if (line_utf8_) {
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(read[bad]));
            error(number, std::string("an escape in the string makes the byte ") + byte +
                              ", which is not UTF-8: write the character itself");
        }
        value.resize(before);
        return false;
    }
    return true;
}

void PoLineReader::keyword(std::string_view word, std::string_view rest, std::size_t number)
{
    // Its errors come before those of the entry that it ends.
    keyword_value_.clear();
    read_string(rest, number, keyword_value_);
    if (word == "msgctxt" || word == "msgid") {
        end_field();
        if (has_msgstr_ || (word == "msgctxt" && has_msgid_) || (word == "msgid" && has_msgid_)) end_entry();
        started_ = true;
    } else if (!has_msgid_) {
        // The field before it goes on.
        error(number, shown_text(word, 40) + " without msgid before it");
        return;
    } else {
        end_field();
    }
    value_.swap(keyword_value_);
    if (word == "msgctxt") {
        entry_.context = std::make_unique<std::string>();
        field_ = Field::context;
    } else if (word == "msgid") {
        has_msgid_ = true;
        entry_.line = number;
        field_ = Field::msgid;
    } else if (word == "msgid_plural") {
        entry_.plural = true;
        field_ = Field::msgid_plural;
    } else if (word == "msgstr" || word == "msgstr[0]") {
        has_msgstr_ = true;
        field_ = Field::msgstr;
    } else {
        has_msgstr_ = true;
        field_ = Field::other_msgstr;
    }
}

void PoLineReader::line(std::string_view text, std::size_t number, bool utf8)
{
    line_utf8_ = utf8;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    std::string_view body = trimmed(text);
    if (body.empty()) {
        end_entry();
        return;
    }
    if (body.substr(0, 2) == "#~") {
        // An obsolete entry, which gettext's tools keep but do not use: it ends the entry
        // before it, and a string after it belongs to no entry.
        end_entry();
        return;
    }
    if (body.front() == '#') {
        comment(body);
        return;
    }
    if (body.front() == '"') {
        // A string that goes on the field's; one after no keyword is read for its errors.
        if (read_string(body, number, value_) && field_ == Field::none) error(number, "a string that belongs to no keyword");
        return;
    }
    std::size_t end = 0;
    while (end < body.size() && !is_space(body[end]) && body[end] != '"') ++end;
    const std::string_view word = body.substr(0, end);
    // msgstr[N], N decimal digits, as gettext writes the forms of a plural.
    const bool indexed_msgstr = word.size() > 8 && word.substr(0, 7) == "msgstr[" && word.back() == ']' &&
                                std::all_of(word.begin() + 7, word.end() - 1, [](char c) { return c >= '0' && c <= '9'; });
    if (word == "msgctxt" || word == "msgid" || word == "msgid_plural" || word == "msgstr" || indexed_msgstr) {
        keyword(word, body.substr(end), number);
        return;
    }
    error(number, "a line that is no PO syntax: '" + shown_text(body, 40) + "'");
    end_field();
}

PoFile PoLineReader::finish()
{
    end_entry();
    return std::move(file_);
}

namespace {

// The lines that begin with "msgid ": about the entries of a PO file, as gettext writes it.
std::size_t count_of_msgids(std::string_view bytes)
{
    std::size_t count = bytes.substr(0, 6) == "msgid " ? 1 : 0;
    for (std::size_t at = bytes.find("\nmsgid "); at != std::string_view::npos; at = bytes.find("\nmsgid ", at + 1)) ++count;
    return count;
}

} // namespace

PoPieceReader::PoPieceReader(const std::string& name, std::vector<std::string>& errors, const PoReading& reading)
    : name_(name), errors_(errors), reading_(reading), reader_(std::make_unique<PoLineReader>(name_, errors, reading_))
{
}

PoPieceReader::~PoPieceReader() = default;

void PoPieceReader::expect_entries(std::size_t count) { reader_->expect_entries(count); }

void PoPieceReader::take_line(std::string_view text)
{
    const bool utf8 = first_invalid_utf8_in_bulk(text) == std::string_view::npos;
    if (!utf8)
        errors_.push_back(name_ + ":" + std::to_string(line_number_) +
                          ": a byte that is not UTF-8 (convert the file with msgconv --to-code=UTF-8)");
    reader_->line(text, line_number_++, utf8);
}

void PoPieceReader::add(std::string_view piece)
{
    if (expected_size_ > piece.size() && line_number_ == 1 && partial_line_.empty()) {
        // The first piece's entries as many times over as the file holds such pieces, and
        // an eighth more: a PO file's entries are of about the same size throughout.
        const double pieces = static_cast<double>(expected_size_) / static_cast<double>(piece.size());
        const auto count = static_cast<std::size_t>(static_cast<double>(count_of_msgids(piece)) * pieces * 1.125);
        expect_entries(count);
    }
    expected_size_ = 0;
    std::size_t start = 0;
    // The line the last piece ended inside is whole once its end comes (a piece that ended
    // with a line's end left nothing).
    if (!partial_line_.empty()) {
        const std::size_t end = piece.find('\n');
        if (end == std::string_view::npos) {
            partial_line_ += piece;
            return;
        }
        partial_line_ += piece.substr(0, end);
        take_line(partial_line_);
        start = end + 1;
    }
    for (std::size_t end; (end = piece.find('\n', start)) != std::string_view::npos; start = end + 1)
        take_line(piece.substr(start, end - start));
    partial_line_.assign(piece.substr(start));
}

PoFile PoPieceReader::finish()
{
    // The last line, where the file does not end with a line's end.
    if (!partial_line_.empty()) take_line(partial_line_);
    partial_line_.clear();
    return reader_->finish();
}

PoFile read_po(std::string_view bytes, const std::string& name, std::vector<std::string>& errors,
               const PoReading& reading)
{
    PoPieceReader reader(name, errors, reading);
    reader.expect_entries(count_of_msgids(bytes));
    reader.add(bytes);
    return reader.finish();
}

// Returns the first field of that name, compared exactly, case included. Only the first colon
// parts name from value, so "X-Time: 10:30" gives "10:30"; a field with nothing after the colon
// gives an empty string, a missing one nothing.
std::optional<std::string> header_field(const std::string& header, std::string_view field)
{
    std::string_view rest = header;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && trimmed(line.substr(0, colon)) == field)
            return std::string(trimmed(line.substr(colon + 1)));
    }
    return std::nullopt;
}

} // namespace detag::po
