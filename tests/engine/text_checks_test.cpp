// The check of the translator's text after a rebuild: the reading that the interleaving pass
// made for it is taken only for the markup that the pieces turned out to tell, and then the
// file is not read again.
#include "text_checks.h"

#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class RecordedReports final : public detag::EngineReports {
public:
    void step(detag::EngineStep, const std::string&) override {}
    void progress(std::int64_t) override {}
    void marker_count(std::int64_t) override {}
    void warning(std::string_view text) override { lines += "warning: " + std::string(text) + "\n"; }
    void note(std::string_view text) override { lines += "note: " + std::string(text) + "\n"; }
    void fatal(detag::EngineFailure) override {}

    std::string lines;
};

class TypedTextCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/text_checks_test_XXXXXX";
        fd_ = ::mkstemp(name);
        ASSERT_GE(fd_, 0);
        name_ = name;
        names_.text = "doc.ttt";
        names_.code = "doc.ccc";
        // Typed openers on both sides of a reading's block border, CR LF line ends.
        for (int i = 0; i < 3000; ++i) text_ += i % 700 == 3 ? "a < b\r\n" : "some words\x01\r\n";
        ASSERT_EQ(::write(fd_, text_.data(), text_.size()), static_cast<ssize_t>(text_.size()));
        const std::string code = "<p>\n<b>\r"; // pieces with LF line ends
        code_.add(reinterpret_cast<const unsigned char*>(code.data()), reinterpret_cast<const unsigned char*>(code.data()) + code.size());
    }
    void TearDown() override
    {
        ::close(fd_);
        std::remove(name_.c_str());
    }

    // The reading the interleaving pass makes, in blocks of `block` bytes, for `opener`.
    detag::TextReading read_as_rebuild(int opener, std::size_t block) const
    {
        detag::TextReading reading;
        const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
        const std::vector<unsigned char> openers = detag::markup_openers(opener);
        for (std::size_t at = 0; at < text_.size(); at += block)
            reading.add(bytes + at, bytes + std::min(text_.size(), at + block), static_cast<std::int64_t>(at), openers);
        return reading;
    }
    std::string check(const detag::PieceStarts& starts, const detag::TextReading* during, int during_opener)
    {
        RecordedReports reports;
        detag::check_typed_text(names_, fd_, static_cast<std::int64_t>(text_.size()), starts, code_, reports, during,
                                during_opener);
        return reports.lines;
    }

    int fd_ = -1;
    std::string name_, text_;
    detag::ConvertNames names_;
    detag::CodeSurvey code_;
};

TEST_F(TypedTextCheck, ReadingOfTheRebuildSaysWhatReadingTheFileSays)
{
    detag::PieceStarts html;
    html.add('<', 1);
    const std::string from_file = check(html, nullptr, -1);
    EXPECT_NE(from_file.find("holds markup typed into its text"), std::string::npos) << from_file;
    EXPECT_NE(from_file.find("different line ends"), std::string::npos) << from_file;
    for (std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, text_.size()}) {
        const detag::TextReading during = read_as_rebuild('<', block);
        EXPECT_EQ(check(html, &during, '<'), from_file) << "blocks of " << block;
    }
}

TEST_F(TypedTextCheck, FileNotReadAgainWhenTheRebuildReadItForTheSameMarkup)
{
    detag::PieceStarts html;
    html.add('<', 1);
    const detag::TextReading during = read_as_rebuild('<', 4096);
    const std::string from_file = check(html, nullptr, -1);
    ASSERT_EQ(::ftruncate(fd_, 0), 0); // a read of the file now fails: the check says nothing
    EXPECT_EQ(check(html, nullptr, -1), "");
    // The contexts of the places are read from the file; the rest comes from the reading.
    const std::string taken = check(html, &during, '<');
    EXPECT_NE(taken.find("holds markup typed into its text"), std::string::npos) << taken;
    EXPECT_NE(taken.find("different line ends"), std::string::npos) << taken;
}

TEST_F(TypedTextCheck, ReadingForOtherMarkupIsNotTaken)
{
    // Pieces that all turned out empty tell no markup, where the counting pass expected
    // some: the reading looked for the wrong openers, and the file is read again.
    const detag::PieceStarts none;
    const detag::TextReading during = read_as_rebuild('<', 4096);
    const std::string from_file = check(none, nullptr, -1);
    EXPECT_EQ(from_file.find("typed"), std::string::npos) << from_file;
    EXPECT_EQ(check(none, &during, '<'), from_file);
    detag::PieceStarts ipf;
    ipf.add(':', 1);
    EXPECT_EQ(check(ipf, &during, '<'), check(ipf, nullptr, -1));
}

} // namespace
