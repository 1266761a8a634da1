// The reading of a pair into elements that detag-merge and detag-po stand on, on a small
// table: the rebuild's rule, with CRs in pieces and a cut-off piece.
#include "detag/elements.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using detag::Element;
using detag::ElementKind;
using detag::Elements;

namespace {

struct PairRow {
    const char* name;
    std::string text, code;
    std::optional<std::vector<std::pair<ElementKind, std::string>>> elements;
};

TEST(PairReading, ElementsOfSmallPairs)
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
