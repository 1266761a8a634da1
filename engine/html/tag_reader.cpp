// Tags with their attributes, comments and bogus comments: the tokenizer's tag, attribute
// and comment states, on byte offsets.
#include "html_bytes.h"
#include "markup_readers.h"

#include <cstring>
#include <unordered_set>

namespace detag::html {
namespace {

// Gives d.size() when only spaces remain, so a caller has to test for the end before it indexes
// the result.
std::size_t skip_spaces(std::string_view d, std::size_t p)
{
    while (p < d.size() && is_tag_space(d[p])) ++p;
    return p;
}

// Marks the attribute just added when the tag already has its name (a browser keeps the first).
void mark_duplicate(std::vector<Attribute>& attributes)
{
    // Expects the new attribute to be last in the list with its lower-cased name already filled
    // in. The attribute stays in the list and only its flag changes; Token::attribute passes over
    // flagged ones, so lookups find the first.
    Attribute& added = attributes.back();
    const std::size_t before = attributes.size() - 1;
    if (before < 32) {
        for (std::size_t i = 0; i < before; ++i) {
            if (attributes[i].lower_name == added.lower_name) {
                added.duplicate = true;
                return;
            }
        }
        return;
    }
    // Tags with many attributes (made ones: real pages stay below) are not worth a quadratic
    // search.
    std::unordered_set<std::string_view> names;
    // The set holds views into the attributes' own name strings, so the list must not change while
    // the set is in use.
    for (std::size_t i = 0; i < before; ++i) names.insert(attributes[i].lower_name);
    added.duplicate = names.contains(added.lower_name);
}

// The tag states after the tag's name, which ends at `p`; with `Keep` false the attributes are
// read past, not recorded, and `token` may be null (nothing is recorded then).
template <bool Keep>
std::size_t read_attributes(std::string_view d, std::size_t p, Token* token)
{
    const std::size_t n = d.size();
    for (;;) {
        // Before an attribute name.
        p = skip_spaces(d, p);
        if (p == n) return cut_off;
        if (d[p] == '>') return p + 1;
        if (d[p] == '/') { // a '/' not followed by '>' is read as a space
            if (++p == n) return cut_off;
            if (d[p] == '>') {
                if (token != nullptr) token->self_closing = true;
                return p + 1;
            }
            continue;
        }
        // An attribute name: its first character may be '=' or a quote, which others end or are.
        const std::size_t attribute_name = p++;
        while (p < n && !ends_name(d[p], ends_attribute_name)) ++p;
        Attribute* attribute = nullptr;
        if constexpr (Keep) {
            attribute = &token->attributes.emplace_back();
            attribute->name = {attribute_name, p};
            assign_lower_name(attribute->lower_name, d.substr(attribute_name, p - attribute_name));
            mark_duplicate(token->attributes);
        }
        p = skip_spaces(d, p);
        if (p == n) return cut_off;
        if (d[p] != '=') {
            if constexpr (Keep) attribute->value = {p, p};
            continue;
        }
        if constexpr (Keep) attribute->has_value = true;
        p = skip_spaces(d, p + 1);
        if (p == n) return cut_off;
        if (d[p] == '"' || d[p] == '\'') {
            const std::size_t value_end = find_first_of3(d, p + 1, d[p], d[p], d[p]);
            if (value_end == n) return cut_off;
            if constexpr (Keep) {
                attribute->quote = d[p];
                attribute->value = {p + 1, value_end};
            }
            p = value_end + 1; // whatever follows is read as after a space
        } else {
            const std::size_t value_begin = p;
            while (p < n && !is_tag_space(d[p]) && d[p] != '>') ++p;
            if (p == n) return cut_off;
            if constexpr (Keep) attribute->value = {value_begin, p};
        }
    }
}

// The tag states from the tag's name on; with `Keep` false the attributes are read past, not
// recorded, and the name is left to name_tag.
template <bool Keep>
std::size_t read_tag_as(std::string_view d, std::size_t name_begin, Token& token)
{
    const std::size_t name_end = tag_name_end(d, name_begin);
    if (name_end == cut_off) return cut_off;
    token.name_bytes = {name_begin, name_end};
    if constexpr (Keep) assign_lower_name(token.name, d.substr(name_begin, name_end - name_begin));
    return read_attributes<Keep>(d, name_end, &token);
}

} // namespace

std::size_t read_tag(std::string_view d, std::size_t name_begin, Token& token)
{
    return read_tag_as<true>(d, name_begin, token);
}

std::size_t tag_end(std::string_view d, std::size_t name_end) { return read_attributes<false>(d, name_end, nullptr); }

std::size_t read_tag_bounds(std::string_view d, std::size_t name_begin, Token& token)
{
    const std::size_t end = read_tag_as<false>(d, name_begin, token);
    // The attributes by which foreign content goes on: breaking out of it, MathML's HTML.
    if (end != cut_off && (is_name(d, token.name_bytes, "font") || is_name(d, token.name_bytes, "annotation-xml")))
        return read_tag(d, name_begin, token);
    return end;
}

// A state change that leaves `p` alone hands the same byte to the new state, so a '-' or '<' that
// breaks off one sequence can still begin another. Never returns cut_off: an unclosed comment is
// kept as a token.
std::size_t read_comment(std::string_view d, std::size_t data_begin, Token& token)
{
    // The comment states. `pending` is how many of the bytes just read (dashes, "--!") end
    // the comment if '>' or the end of the document follows, and are data otherwise.
    enum class State { start, start_dash, comment, less_than, less_than_bang, less_than_bang_dash,
                       less_than_bang_dash_dash, end_dash, end, end_bang };
    auto pending = [](State s) -> std::size_t {
        switch (s) {
        case State::start_dash:
        case State::less_than_bang_dash:
        case State::end_dash: return 1;
        case State::less_than_bang_dash_dash:
        case State::end: return 2;
        case State::end_bang: return 3;
        default: return 0;
        }
    };
    const std::size_t n = d.size();
    State s = State::start;
    std::size_t p = data_begin;
    for (;;) {
        if (p == n) {
            // Bytes of an unfinished ending are left out: "<!--a--" at the end of the document has
            // the data "a". They were all read after data_begin, so the range cannot turn
            // negative.
            token.data = {data_begin, n - pending(s)};
            return n;
        }
        const char c = d[p];
        switch (s) {
        case State::start:
        case State::start_dash:
            if (c == '>') { // "<!-->" and "<!--->"
                token.data = {data_begin, data_begin};
                return p + 1;
            }
            if (c == '-') {
                s = s == State::start ? State::start_dash : State::end;
                ++p;
            } else {
                s = State::comment;
            }
            break;
        case State::comment:
            p = find_first_of3(d, p, '-', '<', '<');
            if (p < n) {
                s = d[p] == '-' ? State::end_dash : State::less_than;
                ++p;
            }
            break;
        case State::less_than:
            // A further '<' stays in this state, since it may itself begin "<!--". Other bytes go
            // back unread, so the dashes in "<-->" still close the comment.
            if (c == '!') s = State::less_than_bang;
            else if (c != '<') s = State::comment;
            if (s != State::comment) ++p;
            break;
        case State::less_than_bang:
            if (c == '-') {
                s = State::less_than_bang_dash;
                ++p;
            } else {
                s = State::comment;
            }
            break;
        case State::less_than_bang_dash:
            if (c == '-') {
                s = State::less_than_bang_dash_dash;
                ++p;
            } else {
                s = State::end_dash;
            }
            break;
        // The two dashes of a nested "<!--" count as a possible ending, so "<!--a<!-->" closes
        // here with the data "a<!".
        case State::less_than_bang_dash_dash: s = State::end; break; // "<!--" nested: read on
        case State::end_dash:
            if (c == '-') {
                s = State::end;
                ++p;
            } else {
                s = State::comment;
            }
            break;
        case State::end:
            if (c == '>') {
                // Only the last two dashes belong to the ending. In "<!--a--->" the '>' is at 8,
                // so the data is [4, 6), "a-".
                token.data = {data_begin, p - 2};
                return p + 1;
            }
            if (c == '!') s = State::end_bang;
            else if (c != '-') s = State::comment;
            // Another '-' keeps this state, and the earliest dash of the run becomes data.
            if (s != State::comment) ++p;
            break;
        case State::end_bang:
            if (c == '>') { // "--!>"
                token.data = {data_begin, p - 3};
                return p + 1;
            }
            if (c == '-') {
                // The "--!" before this dash turns into data, and the dash may be the first of a
                // new ending, so the pending count drops from 3 to 1.
                s = State::end_dash;
                ++p;
            } else {
                s = State::comment;
            }
            break;
        }
    }
}

// The first '>' ends it, even within quotes, and is not part of the data. Without one the data
// runs to the end of the document, and is empty if `data_begin` is already there.
std::size_t read_bogus_comment(std::string_view d, std::size_t data_begin, Token& token)
{
    const void* gt = std::memchr(d.data() + data_begin, '>', d.size() - data_begin);
    const std::size_t end = gt ? static_cast<std::size_t>(static_cast<const char*>(gt) - d.data()) : d.size();
    token.data = {data_begin, end};
    return gt ? end + 1 : end;
}

} // namespace detag::html
