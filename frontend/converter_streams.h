// The three streams a converter writes, read as their bytes come: its channel's records and
// the lines of its standard output and error.
#pragma once

#include "channel_parser.h"
#include "converter_process.h"
#include "message_queue.h"

#include <functional>
#include <poll.h>

class ConverterStreams {
public:
    using LineSink = std::function<void(MessageLine)>;
    using ProgressSink = std::function<void(int)>;

    ConverterStreams(const ConverterProcess& process, LineSink line, ProgressSink progress);
    ~ConverterStreams(); // what is still open is closed, its unfinished last line shown
    ConverterStreams(const ConverterStreams&) = delete;
    ConverterStreams& operator=(const ConverterStreams&) = delete;

    // Reads what the streams hold, waiting up to `wait_ms` for the first bytes.
    void read_ready(int wait_ms);
    bool all_ended() const { return open_streams == 0; }
    const ChannelParser& channel() const { return channel_; }

private:
    void feed(int stream, std::string_view chunk);
    void close(int stream);

    pollfd streams[3];
    int open_streams = 3;
    ChannelParser channel_;
    OutputLines output, errors;
    LineSink show_line;
    ProgressSink show_progress;
};
