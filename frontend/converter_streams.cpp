/*
 * Waits on the converter's three pipes with poll and passes what arrives through the parsers to
 * two callbacks. These run inside read_ready and also in the destructor, so whatever they refer to
 * must outlive this object. A stream that ends is closed once and counted off, until all_ended
 * holds.
 */
#include "converter_streams.h"

#include <cerrno>
#include <unistd.h>

namespace {

// These index streams, so they must keep the order of the constructor's initializer.
enum { channel_stream, output_stream, error_stream };

} // namespace

ConverterStreams::ConverterStreams(const ConverterProcess& process, LineSink line, ProgressSink progress)
    : streams{{process.channel_fd, POLLIN, 0}, {process.output_fd, POLLIN, 0}, {process.error_fd, POLLIN, 0}},
      show_line(std::move(line)), show_progress(std::move(progress))
{
}

ConverterStreams::~ConverterStreams()
{
    for (int i = 0; i < 3; ++i) close(i);
}

void ConverterStreams::read_ready(int wait_ms)
{
    // A timeout or an interrupted wait reads nothing; the caller may simply call again.
    if (::poll(streams, 3, wait_ms) <= 0) return;
    char bytes[4096];
    for (int i = 0; i < 3; ++i) {
        // Any event counts, not just POLLIN: a hang-up may come alone, and the read that returns 0
        // is what closes the stream.
        if (streams[i].fd < 0 || streams[i].revents == 0) continue;
        ssize_t n = ::read(streams[i].fd, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            close(i); // its end
        else
            feed(i, {bytes, static_cast<std::size_t>(n)});
    }
}

void ConverterStreams::feed(int stream, std::string_view chunk)
{
    auto show = [this](const std::vector<CutLine>& lines, LineOrigin origin) {
        for (const auto& line : lines) show_line(shown_line(line, origin));
    };
    if (stream == output_stream) return show(output.feed(chunk), LineOrigin::output);
    if (stream == error_stream) return show(errors.feed(chunk), LineOrigin::errors);
    for (const auto& record : channel_.feed(chunk)) {
        if (record.is_progress)
            show_progress(record.value);
        else
            show_line(shown_line(record.text, LineOrigin::channel));
    }
}

// The channel's unfinished record is not a message; a stream's unfinished line is.
void ConverterStreams::close(int stream)
{
    // The destructor closes all three again, so a stream already ended must not be counted down
    // twice.
    if (streams[stream].fd < 0) return;
    ::close(streams[stream].fd);
    // poll skips negative descriptors, so an ended stream wakes it no more.
    streams[stream].fd = -1;
    --open_streams;
    if (stream == output_stream)
        for (const auto& line : output.finish()) show_line(shown_line(line, LineOrigin::output));
    if (stream == error_stream)
        for (const auto& line : errors.finish()) show_line(shown_line(line, LineOrigin::errors));
}
