#include "channel_parser.h"

#include <cctype>

namespace {

constexpr char eol_char = 0x0D;
constexpr char fake_eol_char = 0x01;
// Records shorter than this are progress values; every message is longer.
constexpr std::size_t min_message_length = 5;

ChannelRecord make_record(std::string&& line)
{
    ChannelRecord record;
    if (line.size() < min_message_length) {
        record.is_progress = true;
        record.value = progress_value(line);
    } else {
        record.text = std::move(line);
    }
    return record;
}

} // namespace

std::vector<ChannelRecord> ChannelParser::feed(std::string_view bytes)
{
    std::vector<ChannelRecord> records;
    for (char byte : bytes) {
        if (ended_) break;
        if (byte == fake_eol_char) {
            ended_ = true;
        } else if (byte == eol_char) {
            records.push_back(make_record(std::move(line_buffer)));
            line_buffer.clear();
        } else {
            line_buffer += byte;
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
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

std::vector<std::string> OutputLines::feed(std::string_view bytes)
{
    std::vector<std::string> lines;
    for (char byte : bytes) {
        if (byte != '\n') {
            line_buffer += byte;
            continue;
        }
        if (!line_buffer.empty() && line_buffer.back() == '\r') line_buffer.pop_back();
        lines.push_back(std::move(line_buffer));
        line_buffer.clear();
    }
    return lines;
}

std::vector<std::string> OutputLines::finish()
{
    std::vector<std::string> lines;
    if (!line_buffer.empty()) lines.push_back(std::move(line_buffer));
    line_buffer.clear();
    return lines;
}
