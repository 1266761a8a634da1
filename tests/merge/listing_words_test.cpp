// The first words of a run in detag-merge's listing: a word longer than the listing shows is
// cut, never inside a character of UTF-8, whatever its width and wherever the cut falls.
#include "translation_report.h"

#include <gtest/gtest.h>
#include <string>

using detag::merge::first_words;

namespace {

// Whether `s` is whole UTF-8 characters: every lead byte followed by as many continuation
// bytes as it announces.
bool whole_characters(const std::string& s)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto lead = static_cast<unsigned char>(s[i]);
        const std::size_t width = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (width == 0 || i + width > s.size()) return false;
        for (std::size_t k = 1; k < width; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += width;
    }
    return true;
}

TEST(ListingWords, LongWordIsCutBetweenCharacters)
{
    constexpr std::size_t shown = 60; // the bytes shown of one long word
    const struct {
        const char* name;
        std::string character;
    } characters[] = {{"two bytes", "\xC3\xA4"}, {"three bytes", "\xE3\x81\xAE"}, {"four bytes", "\xF0\x9F\x98\x80"}};
    for (const auto& c : characters) {
        // Each offset puts the cut at another byte of a character.
        for (std::size_t offset = 0; offset < c.character.size(); ++offset) {
            SCOPED_TRACE(std::string(c.name) + ", offset " + std::to_string(offset));
            std::string word(offset, 'a');
            while (word.size() < 2 * shown) word += c.character;
            const std::string listed = first_words("\n " + word + " next\n");
            ASSERT_TRUE(listed.ends_with("...")) << listed;
            const std::string cut = listed.substr(0, listed.size() - 3);
            EXPECT_TRUE(whole_characters(cut)) << cut;
            EXPECT_TRUE(word.starts_with(cut));
            EXPECT_LE(cut.size(), shown);
            EXPECT_GE(cut.size(), shown - c.character.size()); // a character at most is left out
        }
    }
}

} // namespace
