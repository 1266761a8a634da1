// The rebuild's counting pass of the code file, counted by ranges and joined, against the
// same file counted whole: the joins at the ranges' borders are where a CR and the byte after
// it fall apart. Both counts of long files against a count byte by byte.
#include "pair_survey.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

using detag::CodeSurvey;
using detag::TextSurvey;

namespace {

CodeSurvey count(const std::string& bytes, std::size_t from, std::size_t to)
{
    CodeSurvey survey;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    survey.add(data + from, data + to);
    return survey;
}

void expect_same(const CodeSurvey& joined, const CodeSurvey& whole, const std::string& where)
{
    EXPECT_EQ(joined.crs, whole.crs) << where;
    EXPECT_EQ(joined.lfs, whole.lfs) << where;
    EXPECT_EQ(joined.crlfs, whole.crlfs) << where;
    EXPECT_EQ(joined.size, whole.size) << where;
    EXPECT_EQ(joined.first, whole.first) << where;
    EXPECT_EQ(joined.last, whole.last) << where;
    EXPECT_EQ(joined.after_cr, whole.after_cr) << where;
}

TEST(CodeSurvey, CountsPieceStartsAndLineEnds)
{
    const std::string code = "<a\r\n>\r\r:b.\r&c.\r\n";
    const CodeSurvey whole = count(code, 0, code.size());
    EXPECT_EQ(whole.crs, 5);
    EXPECT_EQ(whole.lfs, 2);
    EXPECT_EQ(whole.crlfs, 2);
    EXPECT_EQ(whole.first, '<');
    EXPECT_EQ(whole.last, '\n');
    // Where every CR ends a piece: '<', LF, ':' and '&'; the CR after a CR ends an empty piece.
    const std::bitset<256> starts = whole.piece_start_bytes(true);
    EXPECT_EQ(starts.count(), 4u);
    for (int byte : {'<', '\n', ':', '&'}) EXPECT_TRUE(starts[static_cast<std::size_t>(byte)]) << byte;
    // Where pieces hold CRs, that CR may be the first of a piece's own.
    const std::bitset<256> with_crs = whole.piece_start_bytes(false);
    EXPECT_EQ(with_crs.count(), 5u);
    EXPECT_TRUE(with_crs['\r']);
}

TEST(CodeSurvey, RangesAndBlocksCountAsTheWholeFile)
{
    std::mt19937 random(24);
    const char alphabet[] = {'\r', '\r', '\n', '<', ':', 'a'};
    // Short files, so that a byte after a CR at a border is seldom also after another CR.
    for (int round = 0; round < 3000; ++round) {
        std::string code;
        for (std::size_t i = 0, n = 1 + random() % 16; i < n; ++i) code += alphabet[random() % sizeof alphabet];
        const CodeSurvey whole = count(code, 0, code.size());
        for (std::size_t cut = 0; cut <= code.size(); ++cut) {
            const std::size_t second = std::min(code.size(), cut + random() % 4);
            const CodeSurvey joined =
                count(code, 0, cut).then(count(code, cut, second)).then(count(code, second, code.size()));
            expect_same(joined, whole, "round " + std::to_string(round) + ", cut at " + std::to_string(cut));
            // The same file read in blocks into one count, as the counting pass reads it.
            CodeSurvey blocks;
            const auto* data = reinterpret_cast<const unsigned char*>(code.data());
            blocks.add(data, data + cut);
            blocks.add(data + cut, data + second);
            blocks.add(data + second, data + code.size());
            expect_same(blocks, whole, "blocks, round " + std::to_string(round) + ", cut at " + std::to_string(cut));
            if (HasFailure()) return;
        }
    }
}

// Files of several 64-byte blocks, counted in one call (a block at a time where the processor
// has vectors) and a byte at a time: the same counts, whatever blocks the CRs, LFs and
// markers fall in. Some files are longer than the blocks whose bytewise sums are added up
// at once, with runs of one byte as long.
TEST(Surveys, LongFilesCountAsByteByByte)
{
    std::mt19937 random(37);
    const char alphabet[] = {'\r', '\r', '\n', '\x01', '\x01', 'a', '<'};
    for (int round = 0; round < 2000; ++round) {
        std::string bytes;
        // Some files hold no CR, some have long runs of one byte.
        const std::size_t kinds = round % 3 == 0 ? 5 : sizeof alphabet;
        const std::size_t first = round % 3 == 0 ? 2 : 0;
        const bool long_file = round % 40 == 0;
        for (std::size_t i = 0, n = long_file ? 20000 + random() % 400 : 1 + random() % 400; i < n;) {
            const char c = alphabet[first + random() % (kinds - first)];
            const std::size_t longest = long_file ? 9000 : 70;
            for (std::size_t run = 1 + (random() % 8 == 0 ? random() % longest : 0); run > 0 && i < n; --run, ++i)
                bytes += c;
        }
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        CodeSurvey code_whole, code_bytes;
        TextSurvey text_whole, text_bytes;
        code_whole.add(data, data + bytes.size());
        text_whole.add(data, data + bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            code_bytes.add(data + i, data + i + 1);
            text_bytes.add(data + i, data + i + 1);
        }
        const std::string where = "round " + std::to_string(round);
        expect_same(code_whole, code_bytes, where);
        EXPECT_EQ(text_whole.markers, text_bytes.markers) << where;
        EXPECT_EQ(text_whole.crs_before_markers, text_bytes.crs_before_markers) << where;
        EXPECT_EQ(text_whole.final_crs, text_bytes.final_crs) << where;
        EXPECT_EQ(text_whole.size, text_bytes.size) << where;
        EXPECT_EQ(text_whole.first_run_open, text_bytes.first_run_open) << where;
        EXPECT_EQ(text_whole.only_crs, text_bytes.only_crs) << where;
        if (HasFailure()) return;
    }
}

} // namespace
