// detag-merge skips reading its merged pair back when no run ends with a CR or holds a 0x01
// byte: such a pair must always read back, by the rebuild's rule, as the elements it was
// written from. Checked here on random element lists, with CRs anywhere in the pieces and
// a cut-off piece or none; and the runs that break the rule are seen to break it.
#include "detag/elements.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace detag;

namespace {

std::string random_bytes(std::mt19937& random, const std::string& alphabet, std::size_t most)
{
    std::string s(random() % (most + 1), ' ');
    for (char& c : s) c = alphabet[random() % alphabet.size()];
    return s;
}

// Runs from `run_alphabet`, with no CR at their end; pieces that may hold CRs anywhere.
std::vector<std::string> random_parts(std::mt19937& random, const std::string& run_alphabet, bool cut_off)
{
    std::vector<std::string> parts;
    const std::size_t pieces = random() % 12;
    for (std::size_t p = 0; p < pieces; ++p) {
        std::string run = random_bytes(random, run_alphabet, 6);
        while (!run.empty() && run.back() == '\r') run.pop_back();
        parts.push_back(run);
        parts.push_back("<" + random_bytes(random, "ab\r\n\x01>", 5));
    }
    std::string last = random_bytes(random, run_alphabet, 6);
    while (!last.empty() && last.back() == '\r') last.pop_back();
    parts.push_back(last);
    if (cut_off) parts.push_back("<" + random_bytes(random, "ab\r\n", 5));
    return parts;
}

Elements elements_of(const std::vector<std::string>& parts, bool cut_off)
{
    Elements elements;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        const ElementKind kind = i % 2 == 0 ? ElementKind::run : cut_off && last ? ElementKind::cut_off_piece : ElementKind::piece;
        elements.push_back({kind, parts[i]});
    }
    return elements;
}

bool reads_back(const Elements& elements)
{
    const PairBytes pair = write_pair(elements);
    std::optional<Elements> read = read_pair(pair.text, pair.code);
    if (!read || read->size() != elements.size()) return false;
    for (std::size_t i = 0; i < elements.size(); ++i)
        if ((*read)[i].kind != elements[i].kind || (*read)[i].bytes != elements[i].bytes) return false;
    return true;
}

TEST(ReadBack, RunsWithoutAFinalCrOrAMarkerReadBackAsWritten)
{
    std::mt19937 random(2028);
    for (int round = 0; round < 3000; ++round) {
        const bool cut_off = round % 3 == 0;
        const std::vector<std::string> parts = random_parts(random, "ab \r\n", cut_off);
        ASSERT_TRUE(reads_back(elements_of(parts, cut_off))) << "round " << round;
    }
}

// The two kinds of run that the shortcut leaves to the full reading do break it.
TEST(ReadBack, ARunEndingWithACrOrHoldingAMarkerDoesNot)
{
    const std::vector<std::string> cr_before_piece_with_cr = {"Hallo\r", "<a\r\nhref=y>", "z"};
    EXPECT_FALSE(reads_back(elements_of(cr_before_piece_with_cr, false)));
    const std::vector<std::string> marker_in_run = {"a\x01" "b", "<p>", "c"};
    EXPECT_FALSE(reads_back(elements_of(marker_in_run, false)));
}

} // namespace
