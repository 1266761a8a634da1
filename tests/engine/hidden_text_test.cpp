// The check for text hidden in pieces of an HTML page, read through small buffers, against
// the whole-page reading it replaced (hidden_text_reference.cpp): generated
// pages, and hard places at every offset from a buffer's border; the same read only at the
// pieces that the scan lists, the list itself against a byte-at-a-time reading (at each
// vector level, in ranges, shared among threads in small chunks), and a list too long to keep.
#include "hidden_text.h"
#include "hidden_text_reference.h"
#include "scanner.h"
#include "source_scan.h"

#include "detag/markup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using namespace detag;

namespace {

// A page in a memory file, read as the separation reads its source.
class PageFile {
public:
    explicit PageFile(const std::string& page) : fd_(::memfd_create("page", 0))
    {
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(::write(fd_, page.data(), page.size()), static_cast<ssize_t>(page.size()));
    }
    ~PageFile() { ::close(fd_); }
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

std::string describe(const HiddenText& hidden)
{
    std::string out = std::to_string(hidden.count) + " places\n";
    for (const HiddenPlace& place : hidden.places) {
        out += std::to_string(place.piece_line) + " " + std::to_string(place.browser_line) + " " +
               std::to_string(place.end_line) + " " + place.kind + " \"" + place.words + "\"\n";
    }
    return out;
}

// Checks the reading through buffers of `buffer_bytes` against the whole page's; gives the
// places found.
std::int64_t expect_same_reading(const std::string& page, std::size_t buffer_bytes, std::size_t most,
                                 const std::string& what)
{
    const PageFile file(page);
    const HiddenTextReading streamed =
        find_hidden_text(file.fd(), static_cast<std::int64_t>(page.size()), most, buffer_bytes);
    const HiddenText whole = find_hidden_text_whole(page, most);
    EXPECT_TRUE(streamed.read) << what << ": " << streamed.failure;
    EXPECT_EQ(describe(streamed.hidden), describe(whole)) << what << ", buffer " << buffer_bytes;
    return whole.count;
}

// Parts of pages: text, tags with quoted '>' and stray quotes, comments, and the elements
// whose content a browser reads in another state.
const std::vector<std::string> page_parts = {
    "Some words here. ",
    "it's ",
    "a\r\nb ",
    "&amp; &lt;b&gt; &notit; &#x41;&#65 ",
    "\n",
    "<p>",
    "</p>\n",
    "<a href=\"x.html\" title=\"User's Guide\">",
    "<b title=\"a>b\">",
    "<i title='x>y'>",
    "<img alt=\"it's\">",
    "<p title=x'y>",
    "<br/>",
    "<!-- Can't stop > here -->",
    "<!-- a --!> b' -->",
    "<!--->",
    "<!-->",
    "<!-- \"q\" > -->",
    "<!x '> y>",
    "<?php echo \"a>b\"; ?>",
    "</ x '>",
    "</>",
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD>\" \"x\">",
    "<script>if (a<b && c>\"d\") x='>';</script>",
    "<script><!-- <script> \"'>\" </script> --></script>",
    "<style>p{content:\"'>\"}</style>",
    "<title>A < \"b\" > c</title>",
    "<textarea>'>\" x &amp;</textarea>",
    "<svg><title>x \"y>'</title><![CDATA[ '> ]]><desc><b title=\"'>\">d</b></desc></svg>",
    "<math><mi>'\"</mi><annotation-xml encoding=\"text/html\"><i '>\">m</i></annotation-xml></math>",
    "\"",
    "'",
    ">",
    " < b ",
    "<<",
    std::string("nul\0byte\x01 ", 11),
};

// Parts longer than the smaller buffers.
std::string long_part(std::mt19937& random)
{
    switch (random() % 5) {
    case 0: return "<!-- " + std::string(1500, '\'') + " > -->";
    case 1: return "<a title=\"" + std::string(1500, '>') + "\">";
    case 2: {
        std::string words;
        while (words.size() < 3000) words += "word" + std::to_string(random() % 100) + (random() % 3 ? " " : "\r\n");
        return words;
    }
    case 3: return std::string(2000, 'w') + " ";
    default: return "<script>" + std::string(1200, '<') + "<!--" + std::string(1200, '\'') + "</script>";
    }
}

std::string generated_page(unsigned seed, std::size_t size)
{
    std::mt19937 random(seed);
    std::string page;
    while (page.size() < size) {
        const auto pick = random() % 100;
        if (pick == 0) page += long_part(random);
        else if (pick == 1 && random() % 8 == 0) page += "<plaintext>";
        else page += page_parts[random() % page_parts.size()];
    }
    return page;
}

TEST(HiddenText, GeneratedPagesAsTheWholePageReadingFindsThem)
{
    std::int64_t places = 0;
    for (unsigned seed = 1; seed <= 200; ++seed) {
        const std::string page = generated_page(seed, seed % 4 == 0 ? 20000 : 3000);
        for (const std::size_t buffer : {128, 200, 333, 1000, 65536}) {
            for (const std::size_t most : {20, 3}) {
                places += expect_same_reading(page, buffer, most, "seed " + std::to_string(seed));
            }
        }
    }
    EXPECT_GT(places, 1000); // the pages do hide text, in many places
}

// Places where a browser's reading and the pair's differ, or where the window's border may
// cut what the reading needs, each at every offset from the border of a 128-byte buffer.
struct HardPlace {
    const char* name;
    std::string bytes;
    bool hides; // whether the place hides text (at every offset)
};

const std::vector<HardPlace> hard_places = {
    {"value_apostrophe", "<a title=\"User's Guide\">the guide</a> now. \"> after", true},
    {"comment_apostrophe", "<!-- Can't automate > this -->shown words here\">tail", true},
    {"comment_bang_end", "<!-- it's --!>shown after the comment' >tail", true},
    {"rcdata_title", "<a title=\"it's\"><title>a <b> in a title</title>'>", true},
    {"textarea_references", "<a title=\"it's\"><textarea>&amp; &lt; x</textarea>'>", true},
    {"less_than_in_script", "<script>if (a<b '>' c) x = 1;</script>shown'>", false},
    {"piece_inside_rawtext", "<style>p { x: \"<b '>' c\" }</style>after'>", false},
    {"script_escapes", "<script><!-- <script> <b '>' c> </script> x --></script>", false},
    {"svg_cdata", "<svg><![CDATA[ <a '> ]]></svg>shown\">", false},
    {"svg_title", "<svg><g t=\"it's\"><title><b>x</b> svg title</title></g></svg>'>", true},
    {"end_tag_cut", "<style>x</style ' a>shown words'>", true},
    {"doctype_quote", "<!DOCTYPE html \"x>\" 'y'>shown\">", true},
    {"blanks_only", "<a title=\"it's\">   \r\n  </a '>", false},
    {"long_hidden_words", "<!-- it's -->" + std::string(300, ' ') + "one two three four five six seven eight nine'>", true},
    {"long_word", "<!-- it's -->" + std::string(400, 'w') + " tail'>", true},
    {"long_comment", "<!-- it's " + std::string(500, '-') + "> -->" + std::string(300, 'x') + "'>", true},
    {"long_script", "<a title=\"it's\"><script>" + std::string(600, '<') + "</script>shown words'>", true},
    {"long_script_escapes", "<script><!-- <script>" + std::string(300, 's') + "</script> <i '>' c> --></script>", false},
    {"references_and_crlf", "<b title=\"it's\">&amp;&amp; a\r\nb &#x263A; c'>", true},
    // A script and a title that the window's border may cut on the way to a place (neither
    // listed), each holding what would open a tag or a comment in the data state.
    {"script_on_the_way", "<script>s = '<i title=\"';</script><a title=\"it's\">the guide</a> now. \"> after", true},
    {"title_on_the_way", "<title>x <!-- y </title><a title=\"it's\">the guide</a> now. \"> after -->", true},
};

class HardPlaces : public testing::TestWithParam<HardPlace> {};

TEST_P(HardPlaces, AtEveryOffsetFromTheBuffersBorder)
{
    const HardPlace& place = GetParam();
    for (std::size_t offset = 0; offset <= 300; ++offset) {
        // Text before the place (some of it words, so that lines and parts move too), and a
        // plain paragraph after it.
        std::string page = "<a title=\"it's\">a place first</a>'>\n"; // so that a browser's reading runs from the start
        for (std::size_t i = 0; i < offset; ++i) page += i % 7 == 6 ? (i % 21 == 20 ? '\n' : ' ') : 'x';
        page += place.bytes + "<p>after</p>\n";
        const std::int64_t places = expect_same_reading(page, 128, 20, std::string(place.name) + " at " + std::to_string(offset));
        EXPECT_EQ(places, place.hides ? 2 : 1) << place.name << " at " << offset;
        if (testing::Test::HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Hidden, HardPlaces, testing::ValuesIn(hard_places),
                         [](const testing::TestParamInfo<HardPlace>& param) { return param.param.name; });

TEST(HiddenText, ASourceThatCannotBeReadToItsEndIsSaidSo)
{
    const std::string page = "<a title=\"it's\">hidden</a>'> " + std::string(1000, 'x');
    const PageFile file(page);
    const HiddenTextReading shorter = find_hidden_text(file.fd(), static_cast<std::int64_t>(page.size()) + 10, 20, 128);
    EXPECT_FALSE(shorter.read);
    EXPECT_EQ(shorter.failure, "it became shorter");
    const HiddenTextReading closed = find_hidden_text(-1, 100, 20, 128);
    EXPECT_FALSE(closed.read);
    EXPECT_EQ(closed.failure, "Bad file descriptor");
}

// ---- Only the pieces the scan lists ------------------------------------------------------

// Where the pieces that pass a quoted '>' begin, read a byte at a time by the pair's rule.
std::vector<std::int64_t> flagged_starts(std::string_view page)
{
    std::vector<std::int64_t> starts;
    bool in_piece = false, quoted = false, flagged = false;
    for (std::size_t i = 0; i < page.size(); ++i) {
        const char c = page[i];
        if (!in_piece) {
            if (c == '<') {
                in_piece = true;
                quoted = flagged = false;
                starts.push_back(static_cast<std::int64_t>(i));
            }
        } else if (c == '"' || c == '\'') {
            quoted = !quoted;
        } else if (c == '>' && quoted) {
            flagged = true;
        } else if (c == '>') {
            in_piece = false;
            if (!flagged) starts.pop_back();
        }
    }
    if (in_piece && !flagged) starts.pop_back();
    return starts;
}

const auto* bytes_of(const std::string& page) { return reinterpret_cast<const unsigned char*>(page.data()); }

// The facts of the page scanned as HTML, in one pass or in ranges cut at `cuts`, each from the
// state the one before ended in, joined in order.
ScanFacts scanned_facts(const std::string& page, bool pair, const std::vector<std::size_t>& cuts = {})
{
    std::string text, code;
    ByteWriter text_out, code_out;
    text_out.attach(text);
    code_out.attach(code);
    ScanFacts facts = ScanFacts::document_start();
    ScanState state = ScanState::text;
    std::size_t from = 0;
    std::vector<std::size_t> ends = cuts;
    ends.push_back(page.size());
    for (const std::size_t to : ends) {
        Scanner range(html_markup, text_out, pair ? &code_out : nullptr, state, static_cast<std::int64_t>(from));
        range.list_flagged_pieces();
        range.scan(bytes_of(page) + from, bytes_of(page) + to);
        facts.take_on(range.facts());
        state = range.state();
        from = to;
    }
    return facts;
}

std::string listed(const std::vector<std::int64_t>& starts)
{
    std::string out;
    for (const std::int64_t start : starts) out += std::to_string(start) + " ";
    return out;
}

class ScansList : public testing::Test {
protected:
    void TearDown() override { engine_settings() = machine_engine_settings(); }
};

// A long piece that passes its quoted '>' blocks and ranges after it began, others that
// begin in a range and pass it in the next, several in one block, and pages of every part.
TEST_F(ScansList, WhereTheFlaggedPiecesBeginAtEveryLevelAndInRanges)
{
    std::vector<std::string> pages;
    for (unsigned seed = 1; seed <= 40; ++seed) pages.push_back(generated_page(seed, 3000));
    pages.push_back("<a title=\"" + std::string(300, 'x') + ">\" '>' <b '>'><i \">\"'>'><p>" + std::string(100, '>'));
    for (const std::string& page : pages) {
        const std::string expected = listed(flagged_starts(page));
        for (const VectorLevel level : machine_vector_levels()) {
            engine_settings().vector_level = level;
            const std::string at = std::string(" at level ") + vector_level_name(level).data();
            for (const bool pair : {true, false}) {
                const ScanFacts whole = scanned_facts(page, pair);
                ASSERT_EQ(listed(whole.flagged.starts), expected) << at;
                ASSERT_EQ(whole.quoted_off, !expected.empty()) << at;
                std::mt19937 random(static_cast<unsigned>(page.size()));
                std::vector<std::size_t> cuts;
                for (std::size_t cut = random() % 100; cut < page.size(); cut += 1 + random() % 100) cuts.push_back(cut);
                ASSERT_EQ(listed(scanned_facts(page, pair, cuts).flagged.starts), expected) << at << ", in ranges";
            }
        }
    }
}

// A null place for the scan's reports.
class QuietReports : public EngineReports {
public:
    void step(EngineStep, const std::string&) override {}
    void progress(std::int64_t) override {}
    void marker_count(std::int64_t) override {}
    void warning(std::string_view) override {}
    void note(std::string_view) override {}
    void fatal(EngineFailure) override {}
};

TEST_F(ScansList, SharedAmongThreeThreadsInSmallChunks)
{
    const std::string page = generated_page(7, 20000);
    const std::string expected = listed(flagged_starts(page));
    const PageFile file(page);
    for (const VectorLevel level : machine_vector_levels()) {
        for (const std::size_t chunk : {1u, 7u, 64u, 333u}) {
            EngineSettings& settings = engine_settings();
            settings = machine_engine_settings();
            settings.vector_level = level;
            settings.threads = 3;
            settings.threads_by_load = false; // these threads, whatever the machine's load
            settings.chunk_size = chunk;
            settings.parallel_from = 1;
            for (const bool pair : {true, false}) {
                std::string text, code;
                ByteWriter text_out, code_out;
                text_out.attach(text);
                code_out.attach(code);
                QuietReports reports;
                const SourceScan scan = scan_source(file.fd(), static_cast<std::int64_t>(page.size()), html_markup,
                                                    true, text_out, pair ? &code_out : nullptr, reports);
                ASSERT_EQ(scan.outcome, ScanOutcome::scanned);
                ASSERT_EQ(listed(scan.facts.flagged.starts), expected)
                    << vector_level_name(level).data() << ", chunks of " << chunk;
            }
        }
    }
}

// A page of `count` pieces that each pass a quoted '>' and hide nothing.
std::string flagged_page(std::size_t count)
{
    std::string page;
    for (std::size_t i = 0; i < count; ++i) page += "<b title=\"a>b\">x</b>\n";
    return page;
}

TEST_F(ScansList, PastItsBoundTheListIsDropped)
{
    const std::string full = flagged_page(FlaggedPieces::most), over = flagged_page(FlaggedPieces::most + 1);
    const ScanFacts at_bound = scanned_facts(full, true);
    EXPECT_FALSE(at_bound.flagged.overflowed);
    EXPECT_EQ(at_bound.flagged.starts.size(), FlaggedPieces::most);
    const ScanFacts past = scanned_facts(over, true);
    EXPECT_TRUE(past.flagged.overflowed);
    EXPECT_TRUE(past.flagged.starts.empty());
    EXPECT_TRUE(past.quoted_off);
    // Two ranges that each keep their list, and together overflow.
    const ScanFacts joined = scanned_facts(over, false, {over.size() / 2});
    EXPECT_TRUE(joined.flagged.overflowed);
    EXPECT_TRUE(joined.flagged.starts.empty());
}

// The check read at the listed pieces, against the whole page's reading.
std::int64_t expect_same_reading_from_the_list(const std::string& page, std::size_t buffer_bytes, std::size_t most,
                                               const std::string& what)
{
    const FlaggedPieces flagged = scanned_facts(page, true).flagged;
    EXPECT_FALSE(flagged.overflowed) << what;
    const PageFile file(page);
    const HiddenTextReading streamed =
        find_hidden_text(file.fd(), static_cast<std::int64_t>(page.size()), most, buffer_bytes, &flagged);
    const HiddenText whole = find_hidden_text_whole(page, most);
    EXPECT_TRUE(streamed.read) << what << ": " << streamed.failure;
    EXPECT_EQ(describe(streamed.hidden), describe(whole)) << what << ", buffer " << buffer_bytes;
    return whole.count;
}

TEST(HiddenTextAtTheListedPieces, GeneratedPagesAsTheWholePageReadingFindsThem)
{
    std::int64_t places = 0;
    for (unsigned seed = 1; seed <= 200; ++seed) {
        const std::string page = generated_page(seed, seed % 4 == 0 ? 20000 : 3000);
        for (const std::size_t buffer : {128, 333, 65536}) {
            for (const std::size_t most : {20, 3}) {
                places += expect_same_reading_from_the_list(page, buffer, most, "seed " + std::to_string(seed));
            }
        }
    }
    EXPECT_GT(places, 1000);
}

class HardPlacesAtTheListedPieces : public testing::TestWithParam<HardPlace> {};

// Pieces that cross the border of the buffer, of the far read at a listed piece and of the
// scan's blocks, at every offset; places whose first tag ends before the piece, which only
// the reading from the page's start settles (in a script, a style, a CDATA section).
TEST_P(HardPlacesAtTheListedPieces, AtEveryOffsetFromTheBuffersBorder)
{
    const HardPlace& place = GetParam();
    for (std::size_t offset = 0; offset <= 300; ++offset) {
        std::string page = "<a title=\"it's\">a place first</a>'>\n";
        for (std::size_t i = 0; i < offset; ++i) page += i % 7 == 6 ? (i % 21 == 20 ? '\n' : ' ') : 'x';
        page += place.bytes + "<p>after</p>\n";
        // Far from the first place, the listed piece is read with a read of its own.
        const std::size_t first_line = page.find('\n') + 1;
        const std::string far = page.substr(0, first_line) + std::string(5000, 'f') + page.substr(first_line);
        for (const std::string* variant : {static_cast<const std::string*>(&page), &far}) {
            const std::int64_t places = expect_same_reading_from_the_list(
                *variant, 128, 20, std::string(place.name) + " at " + std::to_string(offset));
            EXPECT_EQ(places, place.hides ? 2 : 1) << place.name << " at " << offset;
        }
        if (testing::Test::HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Hidden, HardPlacesAtTheListedPieces, testing::ValuesIn(hard_places),
                         [](const testing::TestParamInfo<HardPlace>& param) { return param.param.name; });

// Past its bound the list is dropped, and every piece is read again.
TEST(HiddenTextAtTheListedPieces, AListTooLongReadsEveryPiece)
{
    const std::string page = "<a title=\"it's\">first</a>'>\n" + flagged_page(FlaggedPieces::most + 10) +
                             "<!-- it's -->last words'>\n";
    const FlaggedPieces flagged = scanned_facts(page, true).flagged;
    ASSERT_TRUE(flagged.overflowed);
    const PageFile file(page);
    const HiddenTextReading streamed = find_hidden_text(file.fd(), static_cast<std::int64_t>(page.size()), 20,
                                                        hidden_text_buffer_bytes, &flagged);
    ASSERT_TRUE(streamed.read) << streamed.failure;
    EXPECT_EQ(describe(streamed.hidden), describe(find_hidden_text_whole(page, 20)));
    EXPECT_EQ(streamed.hidden.count, 2);
}

// A listed piece that the source no longer reaches. (Pieces that are not listed are not
// read, so a source cut short after the last of them is not seen.)
TEST(HiddenTextAtTheListedPieces, ASourceCutShortIsSaidSo)
{
    const std::string page = "<a title=\"it's\">hidden</a>'> " + std::string(1000, 'x');
    const PageFile file(page);
    FlaggedPieces flagged;
    flagged.add(static_cast<std::int64_t>(page.size()) + 5);
    const HiddenTextReading shorter =
        find_hidden_text(file.fd(), static_cast<std::int64_t>(page.size()) + 10, 20, 128, &flagged);
    EXPECT_FALSE(shorter.read);
    EXPECT_EQ(shorter.failure, "it became shorter");
}

} // namespace
