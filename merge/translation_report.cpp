#include "translation_report.h"

#include <algorithm>

namespace detag::merge {

namespace {

constexpr std::size_t words_shown = 60;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::int64_t line_feeds(std::string_view s) { return std::count(s.begin(), s.end(), '\n'); }

// Drops a character of several bytes that the end of `s` may have cut.
void drop_cut_character(std::string& s)
{
    while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
    if (!s.empty() && static_cast<unsigned char>(s.back()) >= 0xC0) s.pop_back();
}

std::string counts_line(const char* what, const KindCounts& k)
{
    return std::string(what) + std::to_string(k.carried) + " carried, " + std::to_string(k.added) + " new, " +
           std::to_string(k.changed) + " changed, " + std::to_string(k.removed) + " removed";
}

} // namespace

std::string first_words(std::string_view run)
{
    std::string words;
    bool blank = false;
    for (char c : run) {
        if (is_blank(c)) {
            blank = !words.empty();
            continue;
        }
        if (blank) {
            if (words.size() >= words_shown) return words + " ...";
            words += ' ';
            blank = false;
        }
        words += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
        if (words.size() >= 2 * words_shown) { // one long word
            drop_cut_character(words);
            return words + " ...";
        }
    }
    return words;
}

std::string runs_to_translate(const std::string& text_name, const Elements& merged, const Alignment& alignment,
                              std::int64_t& listed)
{
    std::string lines;
    listed = 0;
    std::int64_t line = 1; // a piece leaves no line feed in the text file, only CRs and its marker
    for (std::size_t i = 0; i < merged.size(); ++i) {
        const Element& e = merged[i];
        if (!e.is_run()) continue;
        std::string words = alignment.fate[i] == Fate::kept ? std::string() : first_words(e.bytes);
        if (words.empty()) {
            line += line_feeds(e.bytes);
            continue;
        }
        auto first = static_cast<std::size_t>(std::find_if_not(e.bytes.begin(), e.bytes.end(), is_blank) - e.bytes.begin());
        line += line_feeds(e.bytes.substr(0, first));
        lines += text_name + ":" + std::to_string(line) + ": " + words + "\n";
        line += line_feeds(e.bytes.substr(first));
        ++listed;
    }
    return lines;
}

std::string summary(const MergeCounts& counts, std::int64_t listed)
{
    return counts_line("runs:   ", counts.runs) + " (" + std::to_string(listed) + " to translate)\n" +
           counts_line("pieces: ", counts.pieces) + "\n";
}

} // namespace detag::merge
