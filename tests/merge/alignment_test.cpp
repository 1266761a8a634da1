// detag-merge's parts on small tables: the alignment of two versions' elements, and the
// reading of a pair into elements that the merge stands on.
#include "alignment.h"
#include "detag/elements.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using detag::Element;
using detag::ElementKind;
using detag::Elements;
using detag::merge::Fate;

namespace {

// Elements from words: one in <angle brackets> is a piece, any other a run.
Elements elements(const std::vector<std::string_view>& words)
{
    Elements all;
    for (std::string_view word : words)
        all.push_back({word.starts_with('<') ? ElementKind::piece : ElementKind::run, word});
    return all;
}

struct AlignmentRow {
    const char* name;
    std::vector<std::string_view> old_version, new_version;
    std::vector<Fate> fates;
    std::vector<std::int64_t> old_index;
    std::int64_t removed_runs, removed_pieces;
};

constexpr std::int64_t none = detag::merge::Alignment::unmatched;

TEST(Alignment, Table)
{
    using enum Fate;
    const AlignmentRow rows[] = {
        {"same", {"r0", "<a>", "r1"}, {"r0", "<a>", "r1"}, {kept, kept, kept}, {0, 1, 2}, 0, 0},
        // The gap's removal is counted before its additions are judged, whatever order the
        // edit script gives them in: the first added run stands in for the removed one.
        {"run and piece added before the last run",
         {"r0", "<a>", "r1"},
         {"r0", "<a>", "r2", "<b>", "r1"},
         {kept, kept, changed, added, added},
         {0, 1, none, none, none},
         0,
         0},
        // A run matches only among the same pieces: both runs beside <a> change with it.
        {"piece changed", {"r0", "<a>", "r1"}, {"r0", "<b>", "r1"}, {changed, changed, changed}, {none, none, none}, 0, 0},
        {"piece and run removed", {"r0", "<a>", "r1", "<b>", "r2"}, {"r0", "<b>", "r2"}, {changed, kept, kept},
         {none, 3, 4}, 1, 1},
        {"everything new", {}, {"r0", "<a>", "r1"}, {added, added, added}, {none, none, none}, 0, 0},
        {"everything gone", {"r0", "<a>", "r1"}, {}, {}, {}, 2, 1},
    };
    for (const AlignmentRow& row : rows) {
        SCOPED_TRACE(row.name);
        const detag::merge::Alignment a = detag::merge::align(elements(row.old_version), elements(row.new_version));
        EXPECT_EQ(a.fate, row.fates);
        EXPECT_EQ(a.old_index, row.old_index);
        EXPECT_EQ(a.removed_runs, row.removed_runs);
        EXPECT_EQ(a.removed_pieces, row.removed_pieces);
    }
}

struct PairRow {
    const char* name;
    std::string text, code;
    std::optional<std::vector<std::pair<ElementKind, std::string>>> elements;
};

TEST(PairReading, Table)
{
    using enum ElementKind;
    const PairRow rows[] = {
        {"one CR per marker", "a\x01" "b\x01" "c", "<x>\r<y>\r", {{{run, "a"}, {piece, "<x>"}, {run, "b"}, {piece, "<y>"}, {run, "c"}}}},
        {"no markers", "text\r\n", "", {{{run, "text\r\n"}}}},
        // The CR standing before the marker belongs to the piece, which runs to its second CR.
        {"a piece holding a CR", "a\r\x01" "b", "<x\r>\r", {{{run, "a"}, {piece, "<x\r>"}, {run, "b"}}}},
        // Code left at the end is a cut-off piece; its CR is the text's last.
        {"a cut-off piece", "a\x01" "b\r", "<x>\r<c\r", {{{run, "a"}, {piece, "<x>"}, {run, "b"}, {cut_off_piece, "<c\r"}}}},
        {"a marker without a piece", "a\x01" "b\x01", "<x>\r", std::nullopt},
        {"code left over, with more CRs than the text ends with", "a", "<x\r\r", std::nullopt},
    };
    for (const PairRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<Elements> read = detag::read_pair(row.text, row.code);
        ASSERT_EQ(read.has_value(), row.elements.has_value());
        if (!read) continue;
        std::vector<std::pair<ElementKind, std::string>> got;
        for (const Element& e : *read) got.emplace_back(e.kind, std::string(e.bytes));
        EXPECT_EQ(got, *row.elements);
    }
}

} // namespace
