// Framing of what the converter writes. Its channel: a text record is text + CR, a progress
// record is a short number + CR, and the run's last record is followed by the end marker 0x01.
// Its standard output and error: lines of text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct ChannelRecord {
    bool is_progress = false;
    int value = 0;    // progress records
    std::string text; // text records, whole whatever their length
};

class ChannelParser {
public:
    // Consumes `bytes` up to and including the end marker; bytes after it are ignored.
    std::vector<ChannelRecord> feed(std::string_view bytes);
    bool ended() const { return ended_; }

private:
    std::string line_buffer;
    bool ended_ = false;
};

// The value of a progress record (under five bytes): leading blanks, an optional sign, then decimal digits up to
// the first other character; no digits give 0.
int progress_value(std::string_view text);

// Splits a stream into lines at LF (a CR before the LF is dropped). The text after the last
// LF is a line of its own once the stream has ended.
class OutputLines {
public:
    std::vector<std::string> feed(std::string_view bytes);
    // The unfinished last line, if the stream ended with one.
    std::vector<std::string> finish();

private:
    std::string line_buffer;
};
