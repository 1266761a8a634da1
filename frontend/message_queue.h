// The lines and progress a run hands from its reader thread to the window, in batches: the
// reader never waits for the window, and the window takes what has come whenever it is free,
// so a converter that writes without end can neither freeze the window nor fill memory.
#pragma once

#include "channel_parser.h"

#include <QString>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

// How much of a run the message list keeps: its last lines, up to these two limits.
inline constexpr std::size_t max_kept_lines = 10000;
inline constexpr qsizetype max_kept_chars = 4 * 1024 * 1024;

// Where a line comes from decides how it is shown: the channel's and the front end's own
// lines stand out by their text; standard error carries the converter's notes, which name
// files as they are, so its lines are notes whatever they say.
enum class LineOrigin { channel, output, errors, front_end };

struct MessageLine {
    QString text;
    LineOrigin origin = LineOrigin::front_end;
    std::size_t full_length = 0; // in bytes, when the line was longer than max_line_bytes; else 0
};

// A line as the list shows it: control bytes as "?", and a line cut at a character's border.
MessageLine shown_line(const CutLine& line, LineOrigin origin);

struct MessageBatch {
    std::vector<MessageLine> lines;
    std::size_t dropped = 0;     // earlier lines that never reached the window
    std::optional<int> progress; // the latest value, if one came
    bool more = false;           // lines are left for the next batch
    bool ended = false;          // the run is over: nothing follows
};

class MessageQueue {
public:
    // Each returns true when the window has to be told that a batch waits; it is told once
    // until it takes the batch.
    bool push(MessageLine line);
    bool set_progress(int value);
    bool end();
    // The oldest lines, up to the two limits (one line at least); the window is told again
    // at once when more are left.
    MessageBatch take(std::size_t most_lines, qsizetype most_chars);

private:
    bool news();

    std::mutex mutex;
    std::deque<MessageLine> lines;
    qsizetype chars = 0;
    std::size_t dropped = 0;
    std::optional<int> progress;
    bool ended = false;
    bool told = false;
};
