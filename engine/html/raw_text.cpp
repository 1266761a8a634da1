// Where RCDATA, RAWTEXT and script data end: the end tag of the element that opened them,
// and for scripts the escaped ("<!--") and double-escaped ("<!--<script>") states in which
// that end tag is not seen.
#include "html_bytes.h"
#include "markup_readers.h"

#include <cstring>

namespace detag::html {
namespace {

std::size_t find_byte(std::string_view d, std::size_t from, char c)
{
    const void* at = std::memchr(d.data() + from, c, d.size() - from);
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - d.data()) : cut_off;
}

// The first '-' or '<' from `from`, or the end of the document.
std::size_t find_dash_or_less_than(std::string_view d, std::size_t p) { return find_first_of3(d, p, '-', '<', '<'); }

std::size_t letters_end(std::string_view d, std::size_t p)
{
    while (p < d.size() && is_ascii_alpha(d[p])) ++p;
    return p;
}

// Whether the letters [begin, end) spell "script" and a space, '/' or '>' follows them.
bool spells_script(std::string_view d, std::size_t begin, std::size_t end)
{
    return end - begin == 6 && holds_ignoring_case(d, begin, "script") && end < d.size() &&
           (is_tag_space(d[end]) || d[end] == '/' || d[end] == '>');
}

} // namespace

bool opens_end_tag(std::string_view d, std::size_t at, std::string_view last_start_tag)
{
    const std::size_t name = at + 2;
    if (last_start_tag.empty() || name > d.size() || d[at + 1] != '/') return false;
    const std::size_t end = name + last_start_tag.size();
    if (end >= d.size()) return false; // a space, '/' or '>' must follow the name
    for (std::size_t i = 0; i < last_start_tag.size(); ++i) {
        if (!is_ascii_alpha(d[name + i]) || ascii_lower(d[name + i]) != last_start_tag[i]) return false;
    }
    return is_tag_space(d[end]) || d[end] == '/' || d[end] == '>';
}

std::size_t find_end_tag(std::string_view d, std::size_t from, std::string_view last_start_tag)
{
    for (std::size_t p = from;; ++p) {
        p = find_byte(d, p, '<');
        if (p == cut_off || opens_end_tag(d, p, last_start_tag)) return p;
    }
}

std::size_t find_script_end(std::string_view d, std::size_t from, std::string_view last_start_tag)
{
    enum class State { data, escaped, escaped_dash, escaped_dash_dash, double_escaped, double_escaped_dash,
                       double_escaped_dash_dash };
    const std::size_t n = d.size();
    State s = State::data;
    std::size_t p = from;
    // A '<' in the escaped states: the end tag, the "<script" that double-escapes, or text.
    auto escaped_less_than = [&]() -> bool {
        if (opens_end_tag(d, p, last_start_tag)) return true;
        s = State::escaped;
        if (p + 1 < n && is_ascii_alpha(d[p + 1])) {
            const std::size_t end = letters_end(d, p + 1);
            if (spells_script(d, p + 1, end)) s = State::double_escaped;
            p = end;
        } else {
            ++p;
        }
        return false;
    };
    // A '<' in the double-escaped states: "</script" returns to the escaped state.
    auto double_escaped_less_than = [&] {
        s = State::double_escaped;
        if (p + 1 < n && d[p + 1] == '/') {
            const std::size_t end = letters_end(d, p + 2);
            if (spells_script(d, p + 2, end)) s = State::escaped;
            p = end;
        } else {
            ++p;
        }
    };
    while (p < n) {
        switch (s) {
        case State::data:
            p = find_byte(d, p, '<');
            if (p == cut_off || opens_end_tag(d, p, last_start_tag)) return p;
            if (d.compare(p, 4, "<!--") == 0) {
                s = State::escaped_dash_dash;
                p += 4;
            } else {
                ++p;
            }
            break;
        case State::escaped:
        case State::escaped_dash:
        case State::escaped_dash_dash:
            if (s == State::escaped) p = find_dash_or_less_than(d, p);
            if (p == n) break;
            if (d[p] == '<') {
                if (escaped_less_than()) return p;
            } else if (d[p] == '-') {
                s = s == State::escaped ? State::escaped_dash : State::escaped_dash_dash;
                ++p;
            } else {
                s = d[p] == '>' && s == State::escaped_dash_dash ? State::data : State::escaped;
                ++p;
            }
            break;
        case State::double_escaped:
        case State::double_escaped_dash:
        case State::double_escaped_dash_dash:
            if (s == State::double_escaped) p = find_dash_or_less_than(d, p);
            if (p == n) break;
            if (d[p] == '<') {
                double_escaped_less_than();
            } else if (d[p] == '-') {
                s = s == State::double_escaped ? State::double_escaped_dash : State::double_escaped_dash_dash;
                ++p;
            } else {
                s = d[p] == '>' && s == State::double_escaped_dash_dash ? State::data : State::double_escaped;
                ++p;
            }
            break;
        }
    }
    return cut_off;
}

} // namespace detag::html
