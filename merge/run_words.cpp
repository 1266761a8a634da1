#include "run_words.h"

#include <algorithm>
#include <functional>

namespace detag::merge {

namespace {

// Calls `word` for each word of `run`, and says whether blanks stand before and after them.
template <typename Word>
void for_each_word(std::string_view run, Word word)
{
    std::size_t at = 0;
    while (at < run.size()) {
        while (at < run.size() && is_blank(run[at])) ++at;
        std::size_t end = at;
        while (end < run.size() && !is_blank(run[end])) ++end;
        if (end > at) word(run.substr(at, end - at));
        at = end;
    }
}

// The run as a list of words, with a mark for blanks at its start and at its end.
struct SpacedWords {
    bool blank_first = false, blank_last = false;
    std::vector<std::string_view> words;
};

SpacedWords spaced_words(std::string_view run)
{
    SpacedWords s;
    s.blank_first = !run.empty() && is_blank(run.front());
    s.blank_last = !run.empty() && is_blank(run.back());
    for_each_word(run, [&](std::string_view w) { s.words.push_back(w); });
    return s;
}

} // namespace

bool has_words(std::string_view run) { return std::any_of(run.begin(), run.end(), [](char c) { return !is_blank(c); }); }

bool same_but_spacing(std::string_view a, std::string_view b)
{
    SpacedWords x = spaced_words(a), y = spaced_words(b);
    return x.blank_first == y.blank_first && x.blank_last == y.blank_last && x.words == y.words;
}

std::uint64_t hash_but_spacing(std::string_view run)
{
    std::uint64_t h = 0xcbf29ce484222325u; // FNV-1a over the words, a space between them
    auto mix = [&h](unsigned char c) { h = (h ^ c) * 0x100000001b3u; };
    bool blank = false;
    for (char c : run) {
        if (is_blank(c)) {
            blank = true;
            continue;
        }
        if (blank) mix(' ');
        blank = false;
        mix(static_cast<unsigned char>(c));
    }
    if (blank) mix(' ');
    return h;
}

std::vector<std::uint64_t> word_hashes(std::string_view run)
{
    std::vector<std::uint64_t> hashes;
    for_each_word(run, [&](std::string_view w) { hashes.push_back(std::hash<std::string_view>{}(w)); });
    std::sort(hashes.begin(), hashes.end());
    return hashes;
}

std::size_t shared_words(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b)
{
    std::size_t shared = 0;
    for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
        if (a[i] < b[j]) {
            ++i;
        } else if (b[j] < a[i]) {
            ++j;
        } else {
            ++shared, ++i, ++j;
        }
    }
    return shared;
}

bool mostly_same_words(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b)
{
    // The shared words, counted in both runs, are more than half of all their words.
    return 4 * shared_words(a, b) > a.size() + b.size();
}

} // namespace detag::merge
