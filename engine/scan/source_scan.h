// The separation's pass over the source: one pass on the calling thread, or, for a large
// source on a machine with several processors, chunks shared among threads. Either way the
// outputs, the progress reports and the facts are those of the one pass.
#pragma once

#include "byte_io.h"
#include "detag/engine.h"
#include "scan_facts.h"
#include "scanner.h"

#include <cstdint>

namespace detag {

enum class ScanOutcome { scanned, read_failed, write_failed, no_threads };

struct SourceScan {
    ScanOutcome outcome = ScanOutcome::scanned;
    int read_error = 0; // the errno of a failed read; 0 when the source ended early
    std::int64_t bytes_read = -1; // the bytes scanned; -1: the length asked for
    ScanState end_state = ScanState::text;
    ScanFacts facts = ScanFacts::document_start(); // of the whole source

    // Whether reading the pair back rebuilds the source exactly.
    bool pair_rebuilds_exactly() const { return facts.pair_rebuilds_exactly(end_state == ScanState::text); }
};

// Reads `length` bytes of the source at `source_fd` through the scanner: text to `text`,
// pieces to `code` (null in plain-text mode). Reports the progress of the pass to `reports`.
// `list_flagged`: the facts list where the pieces that pass a quoted off-character begin.
SourceScan scan_source(int source_fd, std::int64_t length, const ScanChars& chars, bool list_flagged, ByteWriter& text,
                       ByteWriter* code, EngineReports& reports);

// The same with the source cut into chunks of settings.chunk_size bytes, scanned by
// settings.threads threads while this thread writes the outputs in order.
SourceScan scan_source_in_parallel(int source_fd, std::int64_t length, const ScanChars& chars, bool list_flagged,
                                   ByteWriter& text, ByteWriter* code, const EngineSettings& settings,
                                   EngineReports& reports);

} // namespace detag
