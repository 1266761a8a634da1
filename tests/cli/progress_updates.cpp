#include "progress_updates.h"

#include <cctype>
#include <cstddef>

namespace testing_support {

namespace {

bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The length of the console update at `at`: a run of 3, 4 or 5 backspaces, then 1, 2 or 3
// digits (two fewer than the backspaces), then " %". 0 when none starts there.
std::size_t update_length(const std::string& out, std::size_t at)
{
    std::size_t backspaces = 0;
    while (at + backspaces < out.size() && out[at + backspaces] == '\b') ++backspaces;
    if (backspaces < 3 || backspaces > 5) return 0;
    const std::size_t digits_at = at + backspaces;
    std::size_t digits = 0;
    while (digits_at + digits < out.size() && is_digit(out[digits_at + digits])) ++digits;
    if (digits != backspaces - 2) return 0;
    if (out.compare(digits_at + digits, 2, " %") != 0) return 0;
    return backspaces + digits + 2;
}

// Whether the record `record` (without its CR) is a progress record: one to three digits.
bool is_progress_record(const std::string& record)
{
    if (record.empty() || record.size() > 3) return false;
    for (char c : record)
        if (!is_digit(c)) return false;
    return true;
}

} // namespace

std::string without_console_updates(const std::string& out)
{
    std::string kept;
    for (std::size_t at = 0; at < out.size();) {
        // Only at the start of a run of backspaces, so that a run is never read from its middle.
        const bool run_starts = out[at] == '\b' && (at == 0 || out[at - 1] != '\b');
        if (const std::size_t length = run_starts ? update_length(out, at) : 0; length > 0) {
            at += length;
        } else {
            kept += out[at++];
        }
    }
    return kept;
}

std::string without_channel_updates(const std::string& channel)
{
    std::string kept;
    bool after_progress = false;
    for (std::size_t start = 0; start < channel.size();) {
        std::size_t end = channel.find('\r', start);
        if (end == std::string::npos) { // bytes after the last record: kept as they are
            kept += channel.substr(start);
            break;
        }
        const bool final = end + 1 < channel.size() && channel[end + 1] == '\x01';
        const std::string text = channel.substr(start, end - start);
        const std::size_t next = end + 1 + (final ? 1 : 0);
        const bool progress = !final && is_progress_record(text);
        if (!(progress && after_progress)) kept += channel.substr(start, next - start);
        after_progress = progress;
        start = next;
    }
    return kept;
}

} // namespace testing_support
