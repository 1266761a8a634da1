/*
 * Reads a JSON test file, runs its cases through the tokenizer and gathers passes and failures in
 * one FileResult. run_case undoes the second layer of escapes where a case has one, then builds a
 * token stream for each of its initial states. Expected and actual tokens go through the same
 * normalizing step and are compared as JSON values, so token_stream must build arrays of the shape
 * the test files use. A JSON exception ends the whole file but keeps the results gathered before
 * it.
 */
#include "html5lib_runner.h"

#include "detag/html_tokens.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <optional>
#include <sstream>

namespace detag::html::testing {
namespace {

using nlohmann::json;

// "\uXXXX" escapes of a doubleEscaped case read as WTF-8: surrogate pairs joined, a lone
// surrogate as its three bytes (which the tokenizer passes through like any character).
std::string unescape(const std::string& s)
{
    // Reads one escape at the given position, or gives nothing if its six bytes are not all there
    // and well formed. The length is tested first, so the indexing stays inside the string.
    auto hex4 = [&](std::size_t at) -> std::optional<char32_t> {
        if (at + 6 > s.size() || s[at] != '\\' || s[at + 1] != 'u') return std::nullopt;
        char32_t v = 0;
        for (std::size_t i = at + 2; i < at + 6; ++i) {
            const char c = s[i];
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0) return std::nullopt;
            v = v * 16 + static_cast<char32_t>(digit);
        }
        return v;
    };
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const std::optional<char32_t> unit = hex4(i);
        if (!unit) {
            out += s[i++];
            continue;
        }
        // Step past the first escape before looking for a low surrogate. If the next escape is not
        // one, it is not consumed here and the loop reads it by itself.
        i += 6;
        char32_t c = *unit;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (const std::optional<char32_t> low = hex4(i); low && *low >= 0xDC00 && *low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (*low - 0xDC00);
                i += 6;
            }
        }
        append_utf8(out, c);
    }
    return out;
}

json unescape_strings(const json& value)
{
    if (value.is_string()) return unescape(value.get<std::string>());
    if (value.is_array()) {
        json out = json::array();
        for (const json& v : value) out.push_back(unescape_strings(v));
        return out;
    }
    if (value.is_object()) {
        json out = json::object();
        // Keys are unescaped too, since attribute names are keys in the expected tokens.
        for (const auto& [key, v] : value.items()) out[unescape(key)] = unescape_strings(v);
        return out;
    }
    return value;
}

// Adjacent "Character" tokens joined, empty ones dropped, a start tag's "not self-closing"
// (false) dropped: the form both streams are compared in.
json normalized(const json& tokens)
{
    json out = json::array();
    for (const json& t : tokens) {
        if (t[0] == "Character") {
            const std::string text = t[1].get<std::string>();
            // An empty token is skipped before the join, so "a", "" and "b" in a row still become
            // one "ab".
            if (text.empty()) continue;
            if (!out.empty() && out.back()[0] == "Character") {
                out.back()[1] = out.back()[1].get<std::string>() + text;
                continue;
            }
        }
        json token = t;
        // The size test comes first because a tag without the flag has no element 3. A flag of
        // true stays, to match the one token_stream adds.
        if (token[0] == "StartTag" && token.size() == 4 && token[3] == false) token.erase(3);
        out.push_back(token);
    }
    return out;
}

// An absent identifier becomes null and an empty one stays "", so the comparison can tell them
// apart.
json optional_string(const std::optional<std::string>& s) { return s ? json(*s) : json(nullptr); }

// The tokens in the form of the expected output; `tiled` tells whether their ranges tile the
// input (each begins where the one before ends, the last ends at its end).
json token_stream(const std::string& input, TextState state, const std::string& last_start_tag, bool& tiled)
{
    TokenizerOptions options;
    // Start tags leave the state alone, so the state and last start tag named by the case decide
    // how the input is read.
    options.switch_states = false;
    options.initial_state = state;
    options.last_start_tag = last_start_tag;
    Tokenizer tokenizer(input, options);
    json out = json::array();
    Token t;
    std::size_t at = 0;
    tiled = true;
    while (tokenizer.next(t)) {
        // Ranges 0-3 and 4-6 fail at the second token, as 4 is not 3; an empty range fails too.
        // Once false, the flag stays false.
        tiled = tiled && t.bytes.begin == at && t.bytes.end > at;
        at = t.bytes.end;
        switch (t.kind) {
        case TokenKind::doctype:
            out.push_back({"DOCTYPE", t.doctype.has_name ? json(t.name) : json(nullptr), optional_string(t.doctype.public_id),
                           optional_string(t.doctype.system_id), !t.doctype.force_quirks});
            break;
        case TokenKind::start_tag: {
            json attributes = json::object();
            for (const Attribute& a : t.attributes) {
                // Skipping duplicates keeps the first value; the assignment would otherwise
                // overwrite it with a later one.
                if (!a.duplicate) attributes[a.lower_name] = decoded_value(input, a);
            }
            json token = {"StartTag", t.name, attributes};
            if (t.self_closing) token.push_back(true);
            out.push_back(token);
            break;
        }
        case TokenKind::end_tag: out.push_back({"EndTag", t.name}); break;
        case TokenKind::comment: out.push_back({"Comment", decoded_text(input, t)}); break;
        case TokenKind::text: out.push_back({"Character", decoded_text(input, t)}); break;
        // Ignored bytes add nothing to the output, but their range was already counted in the
        // tiling above.
        case TokenKind::ignored: break;
        }
    }
    // Catches a stream that stops short of the end. Empty input with no tokens counts as tiled.
    tiled = tiled && at == input.size();
    return out;
}

std::optional<TextState> state_named(const std::string& name)
{
    if (name == "Data state") return TextState::data;
    if (name == "PLAINTEXT state") return TextState::plaintext;
    if (name == "RCDATA state") return TextState::rcdata;
    if (name == "RAWTEXT state") return TextState::rawtext;
    if (name == "Script data state") return TextState::script_data;
    if (name == "CDATA section state") return TextState::cdata;
    return std::nullopt;
}

void run_case(const json& test, FileResult& result)
{
    const bool double_escaped = test.value("doubleEscaped", false);
    const std::string description = test.value("description", "(no description)");
    std::string input = test.at("input").get<std::string>();
    json expected = test.at("output");
    if (double_escaped) {
        input = unescape(input);
        expected = unescape_strings(expected);
    }
    expected = normalized(expected);
    const std::string last_start_tag = test.value("lastStartTag", "");
    const json states = test.contains("initialStates") ? test["initialStates"] : json::array({"Data state"});
    for (const json& state_name : states) {
        const std::string name = description + " [" + state_name.get<std::string>() + "]";
        const std::optional<TextState> state = state_named(state_name.get<std::string>());
        if (!state) {
            result.failures.push_back({name, "unknown initial state"});
            continue;
        }
        bool tiled = false;
        const json actual = normalized(token_stream(input, *state, last_start_tag, tiled));
        if (actual != expected) {
            // The strings may hold the bytes of a lone surrogate, which is not valid UTF-8; dump
            // throws on that by default, and the exception would end the whole file.
            result.failures.push_back({name, "input:    " + json(input).dump(-1, ' ', false, json::error_handler_t::replace) +
                                                 "\nexpected: " + expected.dump(-1, ' ', false, json::error_handler_t::replace) +
                                                 "\nactual:   " + actual.dump(-1, ' ', false, json::error_handler_t::replace)});
        } else if (!tiled) {
            // Checked after the tokens match, so a state adds at most one failure.
            result.failures.push_back({name, "the token ranges do not tile the input"});
        } else {
            ++result.passed;
        }
    }
}

} // namespace

FileResult run_tokenizer_test_file(const std::string& path)
{
    FileResult result;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        result.error = "cannot open " + path;
        return result;
    }
    // A missing "tests", "input" or "output" key throws just as malformed JSON does, and the cases
    // after the faulty one are not run.
    try {
        const json file = json::parse(in);
        for (const json& test : file.at("tests")) run_case(test, result);
    } catch (const json::exception& e) {
        result.error = path + ": " + e.what();
    }
    return result;
}

} // namespace detag::html::testing
