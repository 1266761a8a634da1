// Text shortened for a message (detag/text.h): a change of one text into another shown where
// they differ, and no cut inside a character of UTF-8, whatever its width and wherever the
// cut falls.
#include "detag/text.h"

#include <gtest/gtest.h>
#include <string>

using detag::shown_difference;
using detag::ShownDifference;

namespace {

constexpr std::size_t most = 60;

// Whether `s` is whole UTF-8 characters.
bool whole_characters(const std::string& s) { return detag::first_invalid_utf8(s) == std::string::npos; }

// `shown` without the "..." at its edges; both must be there.
std::string inner(const std::string& shown)
{
    EXPECT_TRUE(shown.starts_with("...") && shown.ends_with("...")) << shown;
    if (shown.size() < 6) return shown;
    return shown.substr(3, shown.size() - 6);
}

TEST(ShownDifference, BothShortShownWhole)
{
    const ShownDifference d = shown_difference("<a\n   href=\"care.html#filters\">", "<a href=\"care.html#filter-care\">", most);
    EXPECT_EQ(d.from, "<a href=\"care.html#filters\">");
    EXPECT_EQ(d.to, "<a href=\"care.html#filter-care\">");
    // One long side: both shown around the difference.
    const std::string tail(70, 'x');
    const ShownDifference e = shown_difference("<a href=\"a\">", "<a href=\"a" + tail + "\">", most);
    EXPECT_EQ(e.from, "<a href=\"a\">");
    EXPECT_EQ(e.to, "<a href=\"a" + tail.substr(0, most) + "...");
}

TEST(ShownDifference, LongPiecesShownWhereTheyDiffer)
{
    const std::string start = "<a class=\"reference internal\" href=\"../commands/option_dupli";
    const ShownDifference d = shown_difference(start + "cates.html#syntax\">", start + "cates.html#usage\">", most);
    EXPECT_EQ(d.from, "...duplicates.html#syntax\">");
    EXPECT_EQ(d.to, "...duplicates.html#usage\">");
    // Blanks collapsed first; control bytes as '?'; text after the difference cut too.
    const ShownDifference e = shown_difference(start + "\n  cates.html#a\x1b[2J\" title=\"the options of the command\">",
                                               start + " cates.html#b\" title=\"the options of the command\">", most);
    EXPECT_EQ(e.from, "...upli cates.html#a?[2J\" title=\"the opt...");
    EXPECT_EQ(e.to, "...upli cates.html#b\" title=\"the opt...");
    // A difference longer than a message shows is cut after what fits.
    const std::string long_from(100, 'f'), long_to(100, 't');
    const ShownDifference f = shown_difference(start + long_from + "\">", start + long_to + "\">", most);
    EXPECT_EQ(f.from, "...nds/option_dupli" + long_from.substr(0, most) + "...");
    EXPECT_EQ(f.to, "...nds/option_dupli" + long_to.substr(0, most) + "...");
}

// Characters of 2, 3 and 4 bytes around a difference, each offset putting every cut (the
// context before, the context after, a long difference's end, the first byte that differs)
// at another byte of a character.
TEST(ShownDifference, CutsBetweenCharacters)
{
    // Each change is of one character into another that shares its first bytes (the first
    // byte that differs is inside it) or its last ones (the last byte that differs is).
    const struct {
        const char* name;
        std::string character, changed, into_same_start, into_same_end;
    } characters[] = {{"two bytes", "\xC3\xA4", "\xC3\xB6", "\xC3\xBC", "\xC4\xB6"},
                      {"three bytes", "\xE3\x81\xAE", "\xE3\x81\xAF", "\xE3\x81\xB0", "\xE3\x82\xAF"},
                      {"four bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81", "\xF0\x9F\x98\x82", "\xF0\x9F\x99\x81"}};
    auto run = [](const std::string& character) {
        std::string text;
        while (text.size() < 40) text += character;
        return text;
    };
    for (const auto& c : characters) {
        for (std::size_t offset = 0; offset < 2 * c.character.size(); ++offset) {
            for (const std::string& into : {c.into_same_start, c.into_same_end}) {
                SCOPED_TRACE(std::string(c.name) + ", offset " + std::to_string(offset) +
                             (into == c.into_same_start ? ", same start" : ", same end"));
                const std::string before = std::string(offset, 'a') + run(c.character);
                const std::string after = run(c.character) + std::string(offset, 'z');
                const ShownDifference d = shown_difference(before + c.changed + after, before + into + after, most);
                for (const auto& [shown, middle] : {std::pair{d.from, c.changed}, std::pair{d.to, into}}) {
                    const std::string text = inner(shown);
                    EXPECT_TRUE(whole_characters(text)) << text;
                    const std::size_t at = text.find(middle);
                    ASSERT_NE(at, std::string::npos) << text;
                    EXPECT_LE(at, 16u);
                    EXPECT_GT(at, 16u - c.character.size());
                    EXPECT_LE(text.size() - at - middle.size(), 16u);
                    EXPECT_GT(text.size() - at - middle.size(), 16u - c.character.size());
                    EXPECT_NE((before + middle + after).find(text), std::string::npos);
                }
            }
            // A difference longer than a message shows, cut after what fits.
            SCOPED_TRACE(std::string(c.name) + ", offset " + std::to_string(offset) + ", long");
            const std::string before = std::string(offset, 'a') + run(c.character), after = run(c.character);
            const std::string long_from = "F" + run(c.changed) + run(c.changed), long_to = "T" + run(c.into_same_start) + run(c.into_same_start);
            const ShownDifference e = shown_difference(before + long_from + after, before + long_to + after, most);
            for (const auto& [shown, middle] : {std::pair{e.from, long_from}, std::pair{e.to, long_to}}) {
                const std::string text = inner(shown);
                EXPECT_TRUE(whole_characters(text)) << text;
                const std::size_t at = text.find(middle.front());
                ASSERT_NE(at, std::string::npos) << text;
                EXPECT_TRUE(middle.starts_with(text.substr(at))) << text;
                EXPECT_LE(text.size() - at, most);
                EXPECT_GT(text.size() - at, most - c.character.size());
            }
        }
    }
}

} // namespace
