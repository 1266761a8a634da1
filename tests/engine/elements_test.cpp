// The in-memory element interface against the converter itself: a document separated in
// memory gives the pair that `detag DOC i|h|c` writes, its elements are the document byte
// for byte, and a pair is read back as `detag DOC u` rebuilds it.
#include "converter_paths.h"
#include "detag/elements.h"
#include "run_program.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

using testing_support::visible;

namespace {

struct DocumentCase {
    const char* name;
    std::string bytes;
    detag::Markup markup;
    std::vector<std::string> option; // the markup as detag takes it on the command line
};

// Random markup, text, quotes, CRs, LFs and 0x01 bytes, cut off inside a piece half the
// time: longer than the engine's read buffer and its scan blocks.
std::string generated_html(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    const std::string parts[] = {"<p>", "</p>", "text ", "<a href=\"x>y\">", "it's ", "\r\n", "\n",
                                 "<b\r\nclass='q>'>", "\x01", "\r", "<br>", "more words here. "};
    std::string doc;
    while (doc.size() < size) doc += parts[random() % std::size(parts)];
    if (seed % 2) doc += "<cut off \r\n";
    return doc;
}

std::vector<DocumentCase> document_cases()
{
    return {
        {"empty", "", detag::ipf_markup, {"i"}},
        {"ipf_with_marker_byte_and_crlf_in_tags",
         ":h1.Title\r\nText with \x01 a marker byte.\r\n:p\r\nid=x.more &colon. text\r\n:note text='a.b'.end\r\n",
         detag::ipf_markup,
         {"i"}},
        {"html_cr_before_tag", "line\r\n\r<a\rb>\r\rtail<", detag::html_markup, {"h"}},
        {"custom", "[x]text[y\r\n'z]w']rest[open", detag::custom_markup('[', ']'), {"c", "[", "]"}},
        {"html_large_cut_off", generated_html(3 << 20, 1), detag::html_markup, {"h"}},
        {"html_large", generated_html(600 << 10, 2), detag::html_markup, {"h"}},
    };
}

void PrintTo(const DocumentCase& c, std::ostream* os) { *os << c.name; }

class SeparatedDocument : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(SeparatedDocument, IsTheConvertersSeparation)
{
    const DocumentCase& c = GetParam();
    ScratchDir dir;
    dir.write("doc.src", c.bytes);
    std::vector<std::string> args{"doc.src"};
    args.insert(args.end(), c.option.begin(), c.option.end());
    const auto run = testing_support::run_program(converter_path("detag"), {dir.path(), args});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string text = dir.read("doc.ttt"), code = dir.read("doc.ccc");

    const detag::SeparatedDocument separated = detag::separate_document(c.bytes, c.markup);
    std::string joined;
    for (std::size_t i = 0; i < separated.elements.size(); ++i) {
        const detag::Element& e = separated.elements[i];
        ASSERT_EQ(e.bytes.data(), c.bytes.data() + joined.size()) << "element " << i << " is not where it stands";
        // run piece run piece ... run [cut-off piece]
        const bool last = i + 1 == separated.elements.size();
        if (i % 2 == 0) {
            ASSERT_TRUE(e.is_run()) << "element " << i;
        } else {
            const auto expected = last && e.kind == detag::ElementKind::cut_off_piece ? e.kind : detag::ElementKind::piece;
            ASSERT_EQ(e.kind, expected) << "element " << i;
        }
        joined += e.bytes;
    }
    ASSERT_FALSE(separated.elements.empty());
    EXPECT_TRUE(joined == c.bytes) << "the elements are not the document";

    const detag::PairBytes written = detag::write_pair(separated.elements);
    EXPECT_TRUE(written.text == text) << visible(written.text.substr(0, 200)) << "\n" << visible(text.substr(0, 200));
    EXPECT_TRUE(written.code == code) << visible(written.code.substr(0, 200)) << "\n" << visible(code.substr(0, 200));
    const detag::DocumentPair pair = detag::separate_to_pair(c.bytes, c.markup);
    EXPECT_TRUE(pair.pair.text == text && pair.pair.code == code);
    EXPECT_EQ(pair.rebuilds_exactly, separated.rebuilds_exactly);
    // The converter warns exactly when its pair will not rebuild the document.
    EXPECT_EQ(run.err.find("will not rebuild") == std::string::npos, separated.rebuilds_exactly) << run.err;
    // A pair that rebuilds the document reads back as the document's elements.
    if (separated.rebuilds_exactly) {
        const std::optional<detag::Elements> read = detag::read_pair(text, code);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->size(), separated.elements.size());
        EXPECT_TRUE(*read == separated.elements);
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, SeparatedDocument, ::testing::ValuesIn(document_cases()),
                         [](const auto& test) { return std::string(test.param.name); });

struct PairCase {
    const char* name;
    std::string text, code;
};

// Pairs as a user may leave them: edited, with line ends changed, cut short.
std::vector<PairCase> pair_cases()
{
    return {
        {"one_cr_per_marker", "a\x01" "b\x01" "c", "<x>\r<y\r"},
        {"crs_in_pieces", "a\r\x01" "b\r\r\x01" "c", "<x\r>\r<y\r\r>\r"},
        {"text_crs_before_marker", "a\r\r\x01" "b", "<x\r>\r"},
        {"cut_off_piece_with_crs", "a\x01" "b\r\r", "<x>\r<y\r\rz"},
        {"cut_off_piece", "a\x01" "b", "<x>\r<y"},
        {"marker_deleted", "a\x01" "b", "<x>\r<y>\r"},
        {"marker_added", "a\x01" "b\x01" "c\x01", "<x>\r<y>\r"},
        {"code_saved_with_lf", "a\r\x01" "b", "<x\n>\n"},
        {"empty_pair", "", ""},
        {"text_only", "just text\r\n", ""},
        {"code_only", "", "<x>"},
    };
}

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

class ReadPair : public ::testing::TestWithParam<PairCase> {};

TEST_P(ReadPair, ReadsAsTheRebuildRebuilds)
{
    const PairCase& c = GetParam();
    ScratchDir dir;
    dir.write("doc.ttt", c.text);
    dir.write("doc.ccc", c.code);
    const auto run = testing_support::run_program(converter_path("detag"), {dir.path(), {"doc.src", "u"}});
    const std::optional<detag::Elements> read = detag::read_pair(c.text, c.code);
    ASSERT_EQ(read.has_value(), run.status == 0) << run.out << run.err;
    if (!read) return;
    std::string rebuilt;
    for (const detag::Element& e : *read) rebuilt += e.bytes;
    EXPECT_EQ(visible(rebuilt), visible(dir.read("doc.dtg")));
    const detag::PairBytes written = detag::write_pair(*read);
    EXPECT_EQ(detag::count_pieces(*read), detag::count_markers(written.text) + (written.code.size() > 0 &&
                                                                                 written.code.back() != '\r'));
}

INSTANTIATE_TEST_SUITE_P(Pairs, ReadPair, ::testing::ValuesIn(pair_cases()),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
