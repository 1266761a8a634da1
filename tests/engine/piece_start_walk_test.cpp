// The counting pass that walks the pieces' first bytes as it counts, against the counts of
// each file alone and against the read-through that the interleaving pass makes without
// writing: the same counts, and the same first bytes, ordinals and cut-off piece, or no walk
// where that read-through does not go through. Pairs made to fit, then some of them spoilt,
// long enough for 64-byte blocks and runs of CRs over their borders, and one over the
// borders of the read buffers.
#include "piece_start_walk.h"

#include "byte_io.h"
#include "code_cursor.h"
#include "interleave.h"

#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <unistd.h>

namespace {

class TempFile {
public:
    explicit TempFile(const std::string& bytes)
    {
        char name[] = "/tmp/piece_start_walk_test_XXXXXX";
        fd_ = ::mkstemp(name);
        name_ = name;
        if (fd_ >= 0 && ::write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~TempFile()
    {
        if (fd_ >= 0) ::close(fd_);
        std::remove(name_.c_str());
    }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    std::string name_;
};

// A pair as a separation with pieces over CR line ends makes it: each marker's piece holds
// the CRs that stand right before the marker in the text, and the text ends with the CRs of
// a cut-off piece. One piece in `held_one_in` holds CRs. `openers`: every piece begins with
// one of these bytes, as a separation's do ("<" for HTML, ":&" for IPF).
void make_pair(std::mt19937& random, std::size_t markers, std::string& text, std::string& code,
               unsigned held_one_in = 3, const char* openers = nullptr)
{
    const bool opened = openers != nullptr;
    auto pick = [&random](const char* bytes) { return bytes[random() % std::char_traits<char>::length(bytes)]; };
    for (std::size_t m = 0; m < markers; ++m) {
        for (std::size_t i = 0, n = random() % 12; i < n; ++i) text += pick("ab \n\r\r");
        if (!text.empty() && text.back() == '\r') text += 'b'; // the CRs before a marker are its piece's
        const std::size_t held = random() % held_one_in == 0 ? random() % (random() % 10 == 0 ? 80 : 3) : 0;
        text.append(held, '\r');
        text += '\x01';
        // The piece: its opener (seldom another byte), its CRs among other bytes, its end.
        std::string piece;
        if (opened) piece += pick(openers);
        else if (random() % 200 != 0) piece += random() % 60 == 0 ? ':' : '<';
        for (std::size_t i = 0, n = random() % 10; i < n; ++i) piece += pick("ab<\n");
        for (std::size_t i = 0; i < held; ++i)
            piece.insert(random() % (piece.size() + 1 - opened) + opened, random() % 2 == 0 ? "\r\n" : "\r");
        if (random() % 50 == 0 && held == 0 && !opened) piece.clear(); // an empty piece
        code += piece;
        code += '\r';
    }
    const std::size_t cut_off_crs = random() % 3;
    code += "<c";
    code.append(cut_off_crs, '\r');
    text.append(cut_off_crs, '\r');
}

// Spoils a pair now and then: a byte changed, dropped or added in either file.
void spoil(std::mt19937& random, std::string& text, std::string& code)
{
    for (int i = 0, n = static_cast<int>(random() % 4); i < n; ++i) {
        std::string& file = random() % 2 == 0 ? text : code;
        if (file.empty()) continue;
        const std::size_t at = random() % file.size();
        const char byte = "\r\x01\n<:a"[random() % 6];
        switch (random() % 3) {
        case 0: file[at] = byte; break;
        case 1: file.erase(at, 1); break;
        default: file.insert(at, 1, byte);
        }
    }
}

void expect_same_counts(const detag::PairSurvey& walked, const detag::TextSurvey& text, const detag::CodeSurvey& code,
                        const std::string& where)
{
    EXPECT_EQ(walked.text.markers, text.markers) << where;
    EXPECT_EQ(walked.text.crs_before_markers, text.crs_before_markers) << where;
    EXPECT_EQ(walked.text.final_crs, text.final_crs) << where;
    EXPECT_EQ(walked.text.size, text.size) << where;
    EXPECT_EQ(walked.code.crs, code.crs) << where;
    EXPECT_EQ(walked.code.lfs, code.lfs) << where;
    EXPECT_EQ(walked.code.crlfs, code.crlfs) << where;
    EXPECT_EQ(walked.code.size, code.size) << where;
    EXPECT_EQ(walked.code.first, code.first) << where;
    EXPECT_EQ(walked.code.last, code.last) << where;
    EXPECT_EQ(walked.code.after_cr, code.after_cr) << where;
}

// Runs one pair through both; returns whether the walk went through, and how in `found`.
bool check_pair(const std::string& text_bytes, const std::string& code_bytes, const std::string& where,
                detag::PieceStartsFound* found = nullptr)
{
    TempFile text_file(text_bytes), code_file(code_bytes);
    EXPECT_GE(text_file.fd(), 0);
    EXPECT_GE(code_file.fd(), 0);
    detag::PieceStartsFound way;
    const detag::PairSurvey walked = detag::count_and_walk(text_file.fd(), code_file.fd(), &way);
    if (found) *found = way;
    EXPECT_EQ(way == detag::PieceStartsFound::not_walked, walked.walked_starts == nullptr) << where;

    detag::ByteReader text_reader, code_reader;
    text_reader.attach(text_file.fd(), 0);
    code_reader.attach(code_file.fd(), 0);
    const detag::TextSurvey text = detag::survey_text(text_reader);
    const detag::CodeSurvey code = detag::survey_code(code_reader);
    expect_same_counts(walked, text, code, where);
    const detag::PairSurvey counted = detag::survey_pair(text, code);
    EXPECT_EQ(walked.mode, counted.mode) << where;
    EXPECT_EQ(walked.cut_off_crs, counted.cut_off_crs) << where;
    if (counted.mode != detag::PairMode::crs_in_pieces) return false;

    // The read-through as the interleaving pass makes it, writing nothing.
    detag::ByteReader text_again;
    text_again.attach(text_file.fd(), 0);
    detag::CodeCursor cursor(code_file.fd(), 0);
    detag::NoOutput nowhere;
    detag::StepCount steps;
    detag::Interleaved read;
    const bool through = detag::interleave_range(text_again, cursor, nowhere, counted, detag::TextRange{}, read, steps) ==
                         detag::InterleaveOutcome::rebuilt;
    if (text.crs_before_markers == 0) {
        // Pieces without CRs of their own: the read-through is left to the rebuild.
        EXPECT_EQ(walked.walked_starts, nullptr) << where;
        return false;
    }
    EXPECT_EQ(walked.walked_starts != nullptr, through) << where;
    if (!walked.walked_starts || !through) return false;
    const detag::PieceStarts& starts = *walked.walked_starts;
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(starts.ordinal(byte), read.starts.ordinal(byte)) << where << ", first byte " << byte;
    EXPECT_EQ(starts.cut_off(), read.starts.cut_off()) << where;
    return true;
}

TEST(PieceStartWalk, CountsAndFirstBytesAsEachFileAndTheReadThrough)
{
    std::mt19937 random(51);
    int walked = 0, refused = 0, by_counts = 0, by_walk = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text, code;
        make_pair(random, 1 + random() % 40, text, code);
        if (round % 3 != 0) spoil(random, text, code);
        detag::PieceStartsFound found;
        if (check_pair(text, code, "round " + std::to_string(round), &found)) ++walked;
        else ++refused;
        by_counts += found == detag::PieceStartsFound::by_counts;
        by_walk += found == detag::PieceStartsFound::by_walk;
        if (::testing::Test::HasFailure()) return;
    }
    // Each outcome, and each way to the first bytes, met often enough to mean something.
    EXPECT_GT(walked, 500);
    EXPECT_GT(refused, 500);
    EXPECT_GT(by_counts, 300);
    EXPECT_GT(by_walk, 300);
}

// Long pairs: pieces with CRs everywhere, and seldom, as in a CR LF page, where the pieces
// without CRs between them run over many blocks of both files and the read buffers' borders.
TEST(PieceStartWalk, PairOverTheReadBuffersBorders)
{
    for (const unsigned held_one_in : {3u, 4000u}) {
        const std::string where = "long pair, one piece in " + std::to_string(held_one_in) + " with CRs";
        std::mt19937 random(52);
        std::string text, code;
        make_pair(random, 150000, text, code, held_one_in);
        ASSERT_GT(code.size(), 3 * detag::io_buffer_size);
        detag::PieceStartsFound found;
        EXPECT_TRUE(check_pair(text, code, where, &found));
        // Pieces that all begin with '<' but the few that begin with ':': the count proves
        // nothing, and the walk finds the first bytes.
        EXPECT_EQ(found, detag::PieceStartsFound::by_walk) << where;
        // As an HTML and an IPF separation make them: the count proves them.
        for (const char* openers : {"<", ":&"}) {
            const std::string opened = where + ", pieces that begin with " + openers;
            std::mt19937 again(52);
            std::string opened_text, opened_code;
            make_pair(again, 150000, opened_text, opened_code, held_one_in, openers);
            EXPECT_TRUE(check_pair(opened_text, opened_code, opened, &found));
            EXPECT_EQ(found, detag::PieceStartsFound::by_counts) << opened;
            opened_code.insert(opened_code.size() - detag::io_buffer_size / 2, 1, '\r');
            EXPECT_FALSE(check_pair(opened_text, opened_code, opened + ", a CR added"));
        }
        // A long pair spoilt far from its start.
        code.insert(code.size() - detag::io_buffer_size / 2, 1, '\r');
        EXPECT_FALSE(check_pair(text, code, where + ", a CR added"));
    }
}

} // namespace

namespace {

// A piece that begins with LF in a block whose every CR is followed by LF, after a block whose
// last CR, one that a piece holds, is followed by LF too: the count cannot pass that block
// by its mask of the byte after the last CR, and the walk finds the piece.
TEST(PieceStartWalk, PieceBeginningWithTheByteAfterAHeldCr)
{
    const std::string text = std::string("t\r\x01") + "u\x01" + "v\x01";
    const std::string code = "<" + std::string(60, 'a') + "\r\n" + std::string(7, 'b') + "\r" + // CRs at 61 and 70
                             "\n" + std::string(100, 'c') + "\r" + "<d\r";
    detag::PieceStartsFound found;
    EXPECT_TRUE(check_pair(text, code, "a piece with LF", &found));
    EXPECT_EQ(found, detag::PieceStartsFound::by_walk);
}

} // namespace
