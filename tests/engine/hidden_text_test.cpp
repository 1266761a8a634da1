// The check for text hidden in pieces of an HTML page, read through small buffers, against
// the whole-page reading it replaced (hidden_text_reference.cpp): generated
// pages, and hard places at every offset from a buffer's border.
#include "hidden_text.h"
#include "hidden_text_reference.h"

#include <gtest/gtest.h>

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

} // namespace
