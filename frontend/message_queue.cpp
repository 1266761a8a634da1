/*
 * Holds a run's lines and progress between the reader thread and the window, under one mutex, and
 * makes raw lines fit to show. Adding calls return true only when no batch is announced yet; their
 * caller must then arrange a take, which hands out the oldest lines first.
 */
#include "message_queue.h"

#include <utility>

MessageLine shown_line(const CutLine& line, LineOrigin origin)
{
    std::string bytes = line.bytes;
    // A UTF-8 sequence that the cut split would show as a stray replacement character.
    if (line.cut()) {
        // Steps back over continuation bytes to the lead byte and cuts there: "a", E2, 82 becomes
        // "a".
        std::size_t end = bytes.size();
        while (end > 0 && (static_cast<unsigned char>(bytes[end - 1]) & 0xC0) == 0x80) --end;
        if (end > 0 && static_cast<unsigned char>(bytes[end - 1]) >= 0xC0) bytes.resize(end - 1);
    }
    for (char& byte : bytes) {
        if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) byte = '?';
    }
    return {QString::fromLocal8Bit(bytes), origin, line.cut() ? line.full_length : 0};
}

bool MessageQueue::push(MessageLine line)
{
    std::lock_guard lock(mutex);
    chars += line.text.size();
    lines.push_back(std::move(line));
    // The window keeps no more than this either: what it would drop is dropped here.
    while (lines.size() > 1 && (lines.size() > max_kept_lines || chars > max_kept_chars)) {
        chars -= lines.front().text.size();
        lines.pop_front();
        ++dropped;
    }
    return news();
}

bool MessageQueue::set_progress(int value)
{
    std::lock_guard lock(mutex);
    progress = value;
    return news();
}

bool MessageQueue::end()
{
    std::lock_guard lock(mutex);
    ended = true;
    return news();
}

MessageBatch MessageQueue::take(std::size_t most_lines, qsizetype most_chars)
{
    std::lock_guard lock(mutex);
    MessageBatch batch;
    batch.dropped = std::exchange(dropped, 0);
    batch.progress = std::exchange(progress, std::nullopt);
    qsizetype taken = 0;
    // The first line is taken even when it exceeds most_chars, or it would block the queue for
    // good.
    while (!lines.empty() && (batch.lines.empty() || (batch.lines.size() < most_lines &&
                                                      taken + lines.front().text.size() <= most_chars))) {
        taken += lines.front().text.size();
        batch.lines.push_back(std::move(lines.front()));
        lines.pop_front();
    }
    chars -= taken;
    batch.more = !lines.empty();
    // The end waits for the batch that empties the queue, so no line can follow it.
    batch.ended = !batch.more && std::exchange(ended, false);
    // While lines are left, told stays true and the taker itself must ask for the next batch.
    told = batch.more;
    return batch;
}

bool MessageQueue::news() { return !std::exchange(told, true); }
