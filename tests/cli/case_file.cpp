/*
 * Parses a case file into a CliCase in two stages. read_case first joins continuation lines into
 * whole directives, then walks each directive with a Cursor that read_word, read_repeat and
 * read_strings advance in turn, each starting where the one before it stopped. An unknown
 * directive or an unterminated string throws, and the files named by file(NAME) are read while
 * parsing.
 */
#include "case_file.h"

#include "run_program.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace {

// Refers to the line without owning it, so the line must outlive the cursor.
struct Cursor {
    const std::string& text;
    std::size_t pos = 0;

    void skip_blanks()
    {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    }
    // Skips blanks first, so after a false result pos stands on the first byte of a word, which
    // read_strings relies on.
    bool done()
    {
        skip_blanks();
        return pos >= text.size();
    }
};

int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    throw std::runtime_error("bad hex digit");
}

// A quoted string with escapes, or a bare word up to the next blank.
std::string read_word(Cursor& in)
{
    in.skip_blanks();
    std::string word;
    // At the end of the line text[pos] is the string's closing null, so the bare branch returns an
    // empty word instead of failing.
    if (in.text[in.pos] != '"') {
        while (in.pos < in.text.size() && in.text[in.pos] != ' ' && in.text[in.pos] != '\t')
            word += in.text[in.pos++];
        return word;
    }
    ++in.pos;
    while (in.pos < in.text.size() && in.text[in.pos] != '"') {
        char c = in.text[in.pos++];
        if (c != '\\') {
            word += c;
            continue;
        }
        if (in.pos >= in.text.size()) throw std::runtime_error("dangling backslash");
        char e = in.text[in.pos++];
        switch (e) {
        case 'n': word += '\n'; break;
        case 'r': word += '\r'; break;
        case 'a': word += '\a'; break;
        case 'b': word += '\b'; break;
        case 't': word += '\t'; break;
        case '0': word += '\0'; break;
        case 'x': {
            // Exactly two digits are taken, unlike in C: \x41B gives 4 * 16 + 1 = 65, the letter
            // A, and then a plain B.
            if (in.pos + 2 > in.text.size()) throw std::runtime_error("short \\x escape");
            int value = hex_value(in.text[in.pos]) * 16 + hex_value(in.text[in.pos + 1]);
            in.pos += 2;
            word += static_cast<char>(value);
            break;
        }
        default: word += e; break;
        }
    }
    if (in.pos >= in.text.size()) throw std::runtime_error("unterminated string");
    ++in.pos;
    return word;
}

// The console's progress updates from `first` to `last`, or the channel's records.
std::string progress_run(const std::string& args, bool console)
{
    auto comma = args.find(',');
    int first = std::stoi(args.substr(0, comma));
    int last = std::stoi(args.substr(comma + 1));
    std::string bytes;
    // For 9,10 on the console this gives three backspaces and "9 %", then four backspaces and "10
    // %". A first value above the last gives no bytes.
    for (int n = first; n <= last; ++n) {
        if (console)
            bytes += std::string(n < 10 ? "\b\b\b" : "\b\b\b\b") + std::to_string(n) + " %";
        else
            bytes += std::to_string(n) + "\r";
    }
    return bytes;
}

// repeat(N,"STRING"): the string N times over.
std::string read_repeat(Cursor& in)
{
    const std::size_t comma = in.text.find(',', in.pos);
    if (comma == std::string::npos) throw std::runtime_error("repeat( without a comma");
    // With repeat(3,"ab") at pos 0 the comma is at 8, so 8 - 0 - 7 = 1 character, the 3, is the
    // count. Zero or a negative count gives an empty string.
    const int count = std::stoi(in.text.substr(in.pos + 7, comma - in.pos - 7));
    in.pos = comma + 1;
    if (in.pos >= in.text.size() || in.text[in.pos] != '"') throw std::runtime_error("repeat( without a string");
    const std::string unit = read_word(in);
    if (in.pos >= in.text.size() || in.text[in.pos] != ')') throw std::runtime_error("repeat( without a )");
    ++in.pos;
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += unit;
    return bytes;
}

// Quoted strings, joined. Bare words stand for: file(NAME) the bytes of the file NAME
// beside the case; console_progress(A,B) and channel_progress(A,B) the progress updates
// A to B as the console shows them or as channel records; repeat(N,"STRING") the string
// N times over.
std::string read_strings(Cursor& in, const std::string& dir)
{
    std::string joined;
    while (!in.done()) {
        // Handled before read_word, which would end the bare word at a blank inside the quoted
        // string.
        if (in.text.compare(in.pos, 7, "repeat(") == 0) {
            joined += read_repeat(in);
            continue;
        }
        bool quoted = in.text[in.pos] == '"';
        std::string word = read_word(in);
        // Drops the prefix and the closing parenthesis: file(a.bin) has 11 characters, so 11 - 5 -
        // 1 = 5 remain, a.bin.
        auto inside = [&word](std::size_t prefix) { return word.substr(prefix, word.size() - prefix - 1); };
        if (quoted || !word.ends_with(")"))
            joined += word;
        else if (word.starts_with("file("))
            joined += testing_support::read_file(dir + inside(5));
        else if (word.starts_with("console_progress("))
            joined += progress_run(inside(17), true);
        else if (word.starts_with("channel_progress("))
            joined += progress_run(inside(17), false);
        else
            throw std::runtime_error("unknown word " + word);
    }
    return joined;
}

} // namespace

CliCase read_case(const std::string& path, const std::string& build)
{
    std::istringstream lines(testing_support::read_file(path));
    // Join continuation lines onto their directive first.
    std::vector<std::string> directives;
    for (std::string line; std::getline(lines, line);) {
        // Skipped lines do not end a directive: a continuation after a comment still joins the
        // directive above the comment.
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == ' ' || line[0] == '\t') {
            if (directives.empty()) throw std::runtime_error(path + ": continuation without directive");
            // The leading blank is kept, as it separates the new words from the old.
            directives.back() += line;
        } else {
            directives.push_back(line);
        }
    }

    CliCase result;
    auto slash = path.rfind('/');
    result.name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string dir = path.substr(0, slash == std::string::npos ? 0 : slash + 1);
    // Keys that this build gives a value of its own ("stdout@detagd"): their plain form is
    // for the other builds.
    auto split_key = [](const std::string& line) {
        std::string key = line.substr(0, line.find_first_of(" \t"));
        auto at = key.find('@');
        return std::make_pair(key.substr(0, at), at == std::string::npos ? std::string() : key.substr(at + 1));
    };
    // Collected in a pass of its own, because a build's own value may stand before or after the
    // plain one.
    std::map<std::string, bool> own;
    for (const std::string& line : directives) {
        auto [key, for_build] = split_key(line);
        if (for_build == build) own[key] = true;
    }
    for (const std::string& line : directives) {
        auto [key, for_build] = split_key(line);
        if (!for_build.empty() && for_build != build) continue;
        // The keys in and out are exempt since each line names its own file; there a later line
        // for the same name replaces the earlier bytes. For other keys, one line of this build's
        // own drops all plain lines of that key.
        if (for_build.empty() && own.count(key) && key != "in" && key != "out") continue;
        Cursor in{line};
        read_word(in);
        if (key == "args") {
            while (!in.done()) result.args.push_back(read_word(in));
        } else if (key == "in" || key == "out") {
            std::string name = read_word(in);
            in.skip_blanks();
            // mode(0600) has 10 characters, so 10 - 6 = 4 of them from index 5 are read as octal,
            // giving 384. Without mode( the cursor stays put, and the strings are read from there.
            if (in.text.compare(in.pos, 5, "mode(") == 0) {
                std::string word = read_word(in);
                (key == "in" ? result.input_modes : result.output_modes)[name] =
                    static_cast<unsigned>(std::stoul(word.substr(5, word.size() - 6), nullptr, 8));
            }
            (key == "in" ? result.inputs : result.outputs)[name] = read_strings(in, dir);
        } else if (key == "mtime") {
            std::string name = read_word(in);
            result.mtimes[name] = std::stoll(read_word(in));
        } else if (key == "stdout") {
            result.out = read_strings(in, dir);
        } else if (key == "stderr") {
            result.err = read_strings(in, dir);
        } else if (key == "channel") {
            result.channel = read_strings(in, dir);
        } else if (key == "exit") {
            result.exit_status = std::stoi(read_word(in));
        } else if (key == "only") {
            result.only = read_word(in);
        } else {
            throw std::runtime_error(path + ": unknown directive " + key);
        }
    }
    return result;
}

std::vector<std::string> list_cases(const std::string& dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    // The error code ends the loop instead of throwing, so a folder that cannot be opened gives an
    // empty list.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename();
        if (name.size() > 5 && name.ends_with(".case")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}
