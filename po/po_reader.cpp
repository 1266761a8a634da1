#include "po_reader.h"

#include "text_forms.h"

#include <map>
#include <utility>

namespace detag::po {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted string with C escapes; false with `error` set when it is not one.
bool read_quoted(std::string_view s, std::string& out, std::string& error)
{
    s = trimmed(s);
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') {
        error = "a string in double quotes was expected";
        return false;
    }
    s = s.substr(1, s.size() - 2);
    for (std::size_t i = 0; i < s.size(); ++i) {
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
        case '\\': case '"': case '\'': case '?': out += c; break;
        case 'x': {
            int value = 0, digits = 0;
            for (; i + 1 < s.size() && hex_value(s[i + 1]) >= 0; ++digits) value = value * 16 + hex_value(s[++i]);
            if (digits == 0 || value > 255) {
                error = "a bad \\x escape";
                return false;
            }
            out += static_cast<char>(value);
            break;
        }
        default:
            if (c >= '0' && c <= '7') {
                int value = c - '0';
                for (int n = 1; n < 3 && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7'; ++n)
                    value = value * 8 + (s[++i] - '0');
                out += static_cast<char>(value & 0xFF);
                break;
            }
            error = std::string("an unknown escape \\") + c;
            return false;
        }
    }
    return true;
}

class Reader {
public:
    Reader(const std::string& name, std::vector<std::string>& errors) : name_(name), errors_(errors) {}
    void line(std::string_view text, std::size_t number);
    PoFile finish();

private:
    enum class Field { none, context, msgid, msgid_plural, msgstr, other_msgstr };

    void error(std::size_t line, const std::string& what) { errors_.push_back(name_ + ":" + std::to_string(line) + ": " + what); }
    void end_entry();
    void keyword(std::string_view word, std::string_view rest, std::size_t number);
    void comment(std::string_view text);

    const std::string& name_;
    std::vector<std::string>& errors_;
    PoEntry entry_;
    bool has_msgid_ = false, has_msgstr_ = false, started_ = false;
    Field field_ = Field::none;
    PoFile file_;
    bool has_header_ = false;
    std::map<std::pair<std::optional<std::string>, std::string>, std::size_t> seen_;
};

void Reader::end_entry()
{
    // Comments with no entry after them are dropped, as gettext's tools drop them.
    if (started_ && has_msgid_) {
        if (!has_msgstr_)
            error(entry_.line, "msgid without msgstr");
        else if (entry_.msgid.empty() && !entry_.context && !has_header_) {
            has_header_ = true;
            file_.header = entry_.msgstr;
        } else {
            auto [at, fresh] = seen_.try_emplace({entry_.context, entry_.msgid}, entry_.line);
            if (!fresh)
                error(entry_.line, "a second entry for this msgid, the first at line " + std::to_string(at->second));
            else
                file_.entries.push_back(std::move(entry_));
        }
    }
    entry_ = PoEntry{};
    has_msgid_ = has_msgstr_ = started_ = false;
    field_ = Field::none;
}

void Reader::comment(std::string_view text)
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
        std::string_view refs = text.substr(2);
        while (!refs.empty()) {
            while (!refs.empty() && is_space(refs.front())) refs.remove_prefix(1);
            std::size_t end = 0;
            while (end < refs.size() && !is_space(refs[end])) ++end;
            if (end > 0) entry_.references.emplace_back(refs.substr(0, end));
            refs.remove_prefix(end);
        }
    }
}

void Reader::keyword(std::string_view word, std::string_view rest, std::size_t number)
{
    std::string value, why;
    if (!read_quoted(rest, value, why)) {
        error(number, why);
        value.clear();
    }
    if (word == "msgctxt" || word == "msgid") {
        if (has_msgstr_ || (word == "msgctxt" && has_msgid_) || (word == "msgid" && has_msgid_)) end_entry();
        started_ = true;
    } else if (!has_msgid_) {
        error(number, std::string(word) + " without msgid before it");
        return;
    }
    if (word == "msgctxt") {
        entry_.context = value;
        field_ = Field::context;
    } else if (word == "msgid") {
        has_msgid_ = true;
        entry_.msgid = value;
        entry_.line = number;
        field_ = Field::msgid;
    } else if (word == "msgid_plural") {
        entry_.plural = true;
        field_ = Field::msgid_plural;
    } else if (word == "msgstr" || word == "msgstr[0]") {
        has_msgstr_ = true;
        entry_.msgstr = value;
        field_ = Field::msgstr;
    } else {
        has_msgstr_ = true;
        field_ = Field::other_msgstr;
    }
}

void Reader::line(std::string_view text, std::size_t number)
{
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    std::string_view body = trimmed(text);
    if (body.empty()) {
        end_entry();
        return;
    }
    if (body.front() == '#') {
        if (body.substr(0, 2) != "#~") comment(body);
        return;
    }
    if (body.front() == '"') {
        std::string value, why;
        if (!read_quoted(body, value, why)) {
            error(number, why);
            return;
        }
        switch (field_) {
        case Field::none: error(number, "a string that belongs to no keyword"); break;
        case Field::context: *entry_.context += value; break;
        case Field::msgid: entry_.msgid += value; break;
        case Field::msgstr: entry_.msgstr += value; break;
        case Field::msgid_plural: case Field::other_msgstr: break;
        }
        return;
    }
    std::size_t end = 0;
    while (end < body.size() && !is_space(body[end]) && body[end] != '"') ++end;
    const std::string_view word = body.substr(0, end);
    const bool indexed_msgstr = word.substr(0, 7) == "msgstr[" && word.back() == ']';
    if (word == "msgctxt" || word == "msgid" || word == "msgid_plural" || word == "msgstr" || indexed_msgstr) {
        keyword(word, body.substr(end), number);
        return;
    }
    error(number, "a line that is no PO syntax: '" + std::string(body.substr(0, 40)) + "'");
    field_ = Field::none;
}

PoFile Reader::finish()
{
    end_entry();
    return std::move(file_);
}

} // namespace

PoFile read_po(std::string_view bytes, const std::string& name, std::vector<std::string>& errors)
{
    Reader reader(name, errors);
    std::size_t number = 1;
    for (std::size_t start = 0; start < bytes.size(); ++number) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view text = bytes.substr(start, end - start);
        if (first_invalid_utf8(text) != std::string_view::npos) {
            errors.push_back(name + ":" + std::to_string(number) + ": a byte that is not UTF-8 (convert the file with msgconv --to-code=UTF-8)");
        }
        reader.line(text, number);
        start = end + 1;
    }
    return reader.finish();
}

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
