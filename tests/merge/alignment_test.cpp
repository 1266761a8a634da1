// The alignment of two versions' elements, in process: the diff on its own against a plain
// dynamic-programming count, and align()'s decisions on small tables of elements.
#include "alignment.h"
#include "anchored_diff.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace detag;
using namespace detag::merge;

namespace {

// The length of a longest common subsequence, the plain quadratic way.
std::size_t common_length(const std::vector<Key>& a, const std::vector<Key>& b)
{
    std::vector<std::size_t> row(b.size() + 1, 0), next(b.size() + 1, 0);
    for (std::size_t i = a.size(); i-- > 0;) {
        for (std::size_t j = b.size(); j-- > 0;) next[j] = a[i] == b[j] ? row[j + 1] + 1 : std::max(row[j], next[j + 1]);
        std::swap(row, next);
    }
    return row[0];
}

// Matches pair equal keys in an order both sides keep; returns how many there are.
std::size_t check_matches(const std::vector<Key>& a, const std::vector<Key>& b, const Matches& m)
{
    EXPECT_EQ(m.size(), b.size());
    std::size_t count = 0;
    std::int64_t last = -1;
    for (std::size_t j = 0; j < m.size(); ++j) {
        if (m[j] == no_match) continue;
        EXPECT_LT(m[j], a.size());
        EXPECT_GT(static_cast<std::int64_t>(m[j]), last) << "matches out of order at " << j;
        EXPECT_EQ(a[m[j]], b[j]) << "unequal keys matched at " << j;
        last = m[j];
        ++count;
    }
    return count;
}

std::vector<Key> random_keys(std::mt19937& random, std::size_t size, Key alphabet)
{
    std::vector<Key> keys(size);
    for (Key& k : keys) k = static_cast<Key>(random() % alphabet);
    return keys;
}

// Below its cost limit the Myers search finds a longest common subsequence; sizes and
// alphabets vary so that runs of equal keys, empty sides and long differences all occur,
// and searches reach a few hundred diagonals (still below the limit: 250 steps each way).
TEST(MyersDiff, FindsALongestCommonSubsequence)
{
    std::mt19937 random(28);
    for (int round = 0; round < 400; ++round) {
        const std::size_t most = round % 2 == 0 ? 60 : 250;
        const std::size_t old_size = random() % most, new_size = random() % most;
        const Key alphabet = 1 + static_cast<Key>(random() % 6);
        std::vector<Key> a = random_keys(random, old_size, alphabet), b = random_keys(random, new_size, alphabet);
        Matches m(b.size(), no_match);
        myers_diff(a, b, {0, static_cast<std::int64_t>(a.size()), 0, static_cast<std::int64_t>(b.size())}, m);
        ASSERT_EQ(check_matches(a, b, m), common_length(a, b)) << "round " << round;
    }
}

// Past the cost limit (two long sequences with little in common) the search still ends,
// and what it matches is valid.
TEST(MyersDiff, LongDifferencesStayValid)
{
    std::mt19937 random(5);
    std::vector<Key> a = random_keys(random, 200000, 40), b = random_keys(random, 180000, 40);
    Matches m(b.size(), no_match);
    myers_diff(a, b, {0, static_cast<std::int64_t>(a.size()), 0, static_cast<std::int64_t>(b.size())}, m);
    EXPECT_GT(check_matches(a, b, m), 0u);
}

// Revisions of a sequence whose elements mostly stand once: every element the revision
// kept is matched, the moved one excepted.
TEST(AnchoredDiff, KeepsWhatARevisionKept)
{
    std::vector<Key> a;
    for (Key k = 0; k < 5000; ++k) a.push_back(k % 7 == 0 ? 9000 : k); // a repeated key every seventh
    std::vector<Key> b = a;
    b.erase(b.begin() + 100, b.begin() + 110);              // removed
    b.insert(b.begin() + 2000, {9001, 9002, 9000});         // added
    b[3000] = 9003;                                          // changed
    Key moved = b[4000];
    b.erase(b.begin() + 4000);
    b.insert(b.begin() + 50, moved);                         // moved
    Matches m = anchored_diff(a, b, 9004);
    EXPECT_EQ(check_matches(a, b, m), a.size() - 10 - 1 - 1);
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) { // and any two small sequences give valid matches
        std::vector<Key> x = random_keys(random, random() % 40, 8), y = random_keys(random, random() % 40, 8);
        check_matches(x, y, anchored_diff(x, y, 8));
    }
}

// A document made of the given elements (run, piece, run, ...), with its version.
struct Document {
    std::string bytes;
    Version version;
};

Document document(const std::vector<std::string>& parts, KeyTable& keys)
{
    Document d;
    std::vector<std::size_t> starts;
    for (const std::string& p : parts) {
        starts.push_back(d.bytes.size());
        d.bytes += p;
    }
    Elements elements;
    for (std::size_t i = 0; i < parts.size(); ++i)
        elements.push_back({i % 2 == 0 ? ElementKind::run : ElementKind::piece, std::string_view(d.bytes).substr(starts[i], parts[i].size())});
    d.version = Version(ElementPlaces(elements, d.bytes, d.bytes), keys);
    return d;
}

// Fates written one letter an element: c carried, k check, m moved, x changed, n new.
std::string fates(const Alignment& a)
{
    std::string letters;
    for (Fate f : a.fate) letters += "ckmxn"[static_cast<int>(f)];
    return letters;
}

struct AlignCase {
    std::string name;
    std::vector<std::string> old_parts, new_parts;
    std::string fates;                     // expected, per new element
    std::vector<std::int64_t> old_index;   // expected, per new element (-1: none)
    std::vector<std::pair<std::uint32_t, std::uint32_t>> resembling = {};
    std::int64_t removed_runs = 0, removed_pieces = 0;
};

class Align : public ::testing::TestWithParam<AlignCase> {};

TEST_P(Align, DecidesEachElement)
{
    const AlignCase& c = GetParam();
    KeyTable keys;
    Document old_doc = document(c.old_parts, keys), new_doc = document(c.new_parts, keys);
    Alignment a = align(old_doc.version, new_doc.version);
    EXPECT_EQ(fates(a), c.fates);
    std::vector<std::int64_t> old_index;
    for (std::uint32_t i : a.old_index) old_index.push_back(i == Alignment::unmatched ? -1 : static_cast<std::int64_t>(i));
    EXPECT_EQ(old_index, c.old_index);
    EXPECT_EQ(a.resembling, c.resembling);
    EXPECT_EQ(a.removed_runs, c.removed_runs);
    EXPECT_EQ(a.removed_pieces, c.removed_pieces);
}

INSTANTIATE_TEST_SUITE_P(
    SmallVersions, Align,
    ::testing::Values(
        AlignCase{"unchanged", {"a b", "<p>", "c d"}, {"a b", "<p>", "c d"}, "ccc", {0, 1, 2}},
        // The piece between two runs changed: both keep their translation, to be checked.
        AlignCase{"piece_changed", {"a b", "<a href=x>", "c d"}, {"a b", "<a href=y>", "c d"}, "kxk", {0, -1, 2}},
        // A piece added beside a run is no reason to look at the run again.
        AlignCase{"piece_added", {"a b"}, {"a b", "<br>", "c d"}, "cnn", {0, -1, -1}},
        // The run stands once in each version, elsewhere; the pieces around it do not.
        AlignCase{"run_moved",
                  {"one", "<p>", "two", "<p>", "three", "<p>", "four"},
                  {"one", "<p>", "four", "<p>", "two", "<p>", "three"},
                  "ccmnccc", {0, 1, 6, -1, 2, 3, 4}, {}, 0, 1},
        // A run that stands twice in the old version has no one place to come from; the
        // first of the old ones is shown beside it.
        AlignCase{"repeated_run_not_moved",
                  {"x", "<p>", "same", "<p>", "y", "<p>", "same"},
                  {"same", "<p>", "x", "<p>", "y"},
                  "nnccc", {-1, -1, 0, 1, 4}, {{0, 2}}, 2, 2},
        // A run that stands twice in the new version has no one place to go to: neither
        // takes the old run's translation; the first is shown beside the old run it resembles.
        AlignCase{"run_repeated_in_new_not_moved",
                  {"x", "<p>", "same", "<p>", "y"},
                  {"same", "<p>", "x", "<p>", "y", "<br>", "same"},
                  "nncccnn", {-1, -1, 0, 1, 4, -1, -1}, {{0, 2}}, 1, 1},
        // Blanks (a line end between two tags) are never moved, even where they stand once
        // in each version.
        AlignCase{"blank_run_not_moved",
                  {"a", "<p>", " \n ", "<br>", "b"},
                  {" \n ", "<hr>", "a", "<p>", "b"},
                  "nnccc", {-1, -1, 0, 1, 4}, {}, 1, 1},
        AlignCase{"respaced", {"a", "<p>", "one two\nthree", "<p>", "b"}, {"a", "<p>", "one\ntwo  three", "<p>", "b"},
                  "cckcc", {0, 1, 2, 3, 4}},
        // A blank stretch at the start is not the same as none: only shown beside it.
        AlignCase{"spacing_at_the_start_counts", {"a", "<p>", "one two", "<p>", "b"},
                  {"a", "<p>", "\none two", "<p>", "b"}, "ccxcc", {0, 1, -1, 3, 4}, {{2, 2}}},
        // Two old runs read the same but for their spacing: neither is taken.
        AlignCase{"respaced_twice", {"a", "<p>", "one  two", "<p>", "one\ntwo", "<p>", "b"},
                  {"a", "<p>", "one two", "<p>", "b"}, "ccxcc", {0, 1, -1, 5, 6}, {{2, 2}}, 1, 1},
        // One word changed: left to translate, beside the old run it resembles.
        AlignCase{"one_word_changed", {"a", "<p>", "load the paper with care", "<p>", "b"},
                  {"a", "<p>", "load the sheets with care", "<p>", "b"}, "ccxcc", {0, 1, -1, 3, 4}, {{2, 2}}},
        // The words shared, counted in both runs, must be more than half of all their words:
        // 2 + 2 of 8 are not, 2 + 2 of 7 are.
        AlignCase{"half_the_words_shared", {"a", "<p>", "connect the printer now", "<p>", "b"},
                  {"a", "<p>", "plug the printer in", "<p>", "b"}, "ccxcc", {0, 1, -1, 3, 4}},
        AlignCase{"more_than_half_the_words_shared", {"a", "<p>", "load the paper here", "<p>", "b"},
                  {"a", "<p>", "load the sheets", "<p>", "b"}, "ccxcc", {0, 1, -1, 3, 4}, {{2, 2}}},
        // Each old run is shown beside one new run at most: the first that resembles it.
        AlignCase{"one_old_run_for_two", {"a", "<p>", "w x y z", "<p>", "b"},
                  {"a", "<p>", "w x y q", "<p>", "w x y z v", "<p>", "b"}, "ccxnncc", {0, 1, -1, -1, -1, 3, 4},
                  {{2, 2}}},
        // The old run resembled stands in another stretch between anchors, and is shown
        // beside the first new run that resembles it only.
        AlignCase{"resembled_across_anchors", {"a", "<h1>", "w x y z", "<h2>", "b", "<h3>", "c"},
                  {"a", "<h1>", "b", "<h2>", "w x y q", "<h3>", "w x y z v"}, "ccmcncx", {0, 1, 4, 3, -1, 5, -1},
                  {{4, 2}}, 1, 0},
        // A blank run does not take the place of a run with words.
        AlignCase{"blank_run_stands_in_last", {"a", "<p>", "old words", "<p>", "b"},
                  {"a", "<p>", "\n", "<br>", "new text", "<p>", "b"}, "ccnnxcc", {0, 1, -1, -1, -1, 3, 4}}),
    [](const ::testing::TestParamInfo<AlignCase>& param) { return param.param.name; });

// Among thousands of old runs that share most of their words with a new run, the index
// finds the one that shares the most: its rare word is looked up first, before the common
// words use up the places one search may visit.
TEST(Align, ResembledRunFoundAmongManyOfCommonWords)
{
    std::vector<std::string> old_parts{"start", "<h1>", "tail words here", "<h2>"};
    for (int i = 0; i < 3000; ++i) {
        old_parts.push_back("the pump and the filter run" + std::to_string(i));
        old_parts.push_back("<p>");
    }
    old_parts.push_back("end");
    KeyTable keys;
    Document old_doc = document(old_parts, keys);
    Document new_doc = document({"start", "<h1>", "the pump and the filter run1234 today", "<h2>", "end"}, keys);
    const Alignment a = align(old_doc.version, new_doc.version);
    EXPECT_EQ(fates(a), "ccxcc");
    EXPECT_EQ(a.resembling, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{2, 4 + 2 * 1234}}));
}

} // namespace
