// Framing of what the converter writes. Its channel: a text record is text + CR, a progress
// record is a short number + CR, and the run's last record is followed by the end marker 0x01.
// Its standard output and error: lines of text. A line or record longer than max_line_bytes
// keeps its first max_line_bytes bytes and its full length: a converter that never ends a
// line must not take the front end's memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t max_line_bytes = 64 * 1024;

// A line as far as it is kept, and how long it was.
struct CutLine {
    std::string bytes;           // at most max_line_bytes
    std::size_t full_length = 0; // bytes.size() unless the line was cut

    bool cut() const { return full_length > bytes.size(); }
    void add(char byte);
    void clear();
};

struct ChannelRecord {
    bool is_progress = false;
    int value = 0;  // progress records
    CutLine text;   // text records
};

class ChannelParser {
public:
    // Consumes `bytes` up to and including the end marker; bytes after it are ignored.
    std::vector<ChannelRecord> feed(std::string_view bytes);
    bool ended() const { return ended_; }
    // The end marker came after a final record that reports no error.
    bool succeeded() const { return ended_ && !last_text_failed; }

private:
    CutLine line_buffer;
    bool ended_ = false;
    bool last_text_failed = false;
};

// The value of a progress record (under five bytes): leading blanks, an optional sign, then decimal digits up to
// the first other character; no digits give 0.
int progress_value(std::string_view text);

// Splits a stream into lines at LF (a CR before the LF is dropped). The text after the last
// LF is a line of its own once the stream has ended.
class OutputLines {
public:
    std::vector<CutLine> feed(std::string_view bytes);
    // The unfinished last line, if the stream ended with one.
    std::vector<CutLine> finish();

private:
    CutLine line_buffer;
    bool after_cr = false; // the last byte of line_buffer, kept or not, is a CR
};
