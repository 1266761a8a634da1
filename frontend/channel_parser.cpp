/*
 * Cuts byte streams into records and lines. Chunks may break anywhere: both parsers keep the
 * unfinished part in line_buffer between calls to feed and return just what was completed. CutLine
 * bounds the memory that part takes while still counting its bytes.
 */
#include "channel_parser.h"

#include <cctype>

namespace {

constexpr char eol_char = 0x0D;
constexpr char fake_eol_char = 0x01;
// Records shorter than this are progress values; every message is longer.
constexpr std::size_t min_message_length = 5;

ChannelRecord make_record(CutLine&& line)
{
    ChannelRecord record;
    // "100" has three bytes and is progress; a record of five bytes is already text.
    if (line.full_length < min_message_length) {
        record.is_progress = true;
        record.value = progress_value(line.bytes);
    } else {
        record.text = std::move(line);
    }
    return record;
}

} // namespace

void CutLine::add(char byte)
{
    if (bytes.size() < max_line_bytes) bytes += byte;
    ++full_length;
}

void CutLine::clear()
{
    bytes.clear();
    full_length = 0;
}

std::vector<ChannelRecord> ChannelParser::feed(std::string_view bytes)
{
    std::vector<ChannelRecord> records;
    for (char byte : bytes) {
        if (ended_) break;
        if (byte == fake_eol_char) {
            ended_ = true;
        } else if (byte == eol_char) {
            records.push_back(make_record(std::move(line_buffer)));
            // Moving leaves full_length as it was, so without this the next record would start
            // with the old count.
            line_buffer.clear();
            // Each text record overwrites the verdict, so the last one decides; progress records
            // leave it alone.
            if (!records.back().is_progress)
                last_text_failed = records.back().text.bytes.starts_with("DETAG Error:");
        } else {
            line_buffer.add(byte);
        }
    }
    return records;
}

int progress_value(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    int value = 0;
    // Four bytes at most keep this far from overflow: " -12" gives -12, and a lone "-" gives 0.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

std::vector<CutLine> OutputLines::feed(std::string_view bytes)
{
    std::vector<CutLine> lines;
    for (char byte : bytes) {
        if (byte != '\n') {
            line_buffer.add(byte);
            after_cr = byte == '\r';
            continue;
        }
        if (after_cr) { // the CR of a CR LF, kept or already cut off
            // After 65536 bytes and a CR, full_length is 65537 and the CR was not kept: only the
            // count drops, and the line no longer reads as cut.
            if (!line_buffer.cut()) line_buffer.bytes.pop_back();
            --line_buffer.full_length;
        }
        lines.push_back(std::move(line_buffer));
        line_buffer.clear();
        after_cr = false;
    }
    return lines;
}

std::vector<CutLine> OutputLines::finish()
{
    std::vector<CutLine> lines;
    if (line_buffer.full_length > 0) lines.push_back(std::move(line_buffer));
    line_buffer.clear();
    return lines;
}
