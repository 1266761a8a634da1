#include "source_scan.h"

#include "progress.h"

#include <algorithm>

namespace detag {

namespace {

// Reads the source on from `reader` to its end, through `scanner`: a file may hold more than
// its size said (one of /proc says 0), or have grown since. Adds what it read to `result`.
void scan_rest(ByteReader& reader, Scanner& scanner, ByteWriter& text, ByteWriter* code, SourceScan& result)
{
    while (result.outcome == ScanOutcome::scanned) {
        const std::size_t got = reader.fill(io_buffer_size);
        if (got == 0) {
            if (reader.failed()) {
                result.outcome = ScanOutcome::read_failed;
                result.read_error = reader.error();
            }
            return;
        }
        scanner.scan(reader.data(), reader.data() + got);
        result.bytes_read += static_cast<std::int64_t>(got);
        if (text.failed() || (code && code->failed())) result.outcome = ScanOutcome::write_failed;
    }
}

} // namespace

SourceScan scan_source(int source_fd, const std::int64_t length, const ScanChars& chars, bool list_flagged,
                       ByteWriter& text, ByteWriter* code, EngineReports& reports)
{
    EngineSettings settings = engine_settings();
    if (settings.threads > 1 && length >= settings.parallel_from) settings.threads = sharing_threads(settings);
    if (settings.threads > 1 && length >= settings.parallel_from) {
        SourceScan shared = scan_source_in_parallel(source_fd, length, chars, list_flagged, text, code, settings, reports);
        if (shared.outcome == ScanOutcome::scanned) {
            ByteReader reader;
            reader.attach(source_fd, length);
            Scanner rest(chars, text, code, shared.end_state, length);
            if (list_flagged) rest.list_flagged_pieces();
            shared.bytes_read = length;
            scan_rest(reader, rest, text, code, shared);
            if (shared.bytes_read > length) {
                shared.facts.take_on(rest.facts());
                shared.end_state = rest.state();
            }
        }
        if (shared.outcome != ScanOutcome::no_threads) return shared;
        // No thread to be had: the calling thread scans alone.
    }

    SourceScan result;
    Scanner scanner(chars, text, code);
    if (list_flagged) scanner.list_flagged_pieces();
    ByteReader reader;
    reader.attach(source_fd);
    Progress progress(length, reports);
    result.bytes_read = 0;
    while (result.bytes_read < length) {
        auto want = static_cast<std::size_t>(std::min<std::int64_t>(length - result.bytes_read, io_buffer_size));
        std::size_t got = reader.fill(want);
        if (got == 0) { // an error, or the source shrank while it was read
            result.outcome = ScanOutcome::read_failed;
            result.read_error = reader.error();
            break;
        }
        scanner.scan(reader.data(), reader.data() + got);
        result.bytes_read += static_cast<std::int64_t>(got);
        progress.advance(static_cast<std::int64_t>(got));
        if (text.failed() || (code && code->failed())) { // no use going on
            result.outcome = ScanOutcome::write_failed;
            break;
        }
    }
    scan_rest(reader, scanner, text, code, result);
    result.end_state = scanner.state();
    result.facts = scanner.facts();
    return result;
}

} // namespace detag
