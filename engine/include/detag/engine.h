// The detag engine: separating a document into its code/text pair (or its plain text) and
// rebuilding it from the pair, streamed through files of any size, byte for byte.
//
// What the library offers the programs built on it (detag and detagd, detag-merge,
// detag-po, the benchmark), each through one of these few headers:
//   detag/engine.h       the streaming separation and rebuild of files (below), and how
//                        the engines use the machine (vector level, threads, chunks)
//   detag/elements.h     a document separated in memory into its runs and pieces, a pair
//                        read back into elements by the rebuild's rule, a pair written
//                        from elements
//   detag/markup.h       the markup characters of IPF, HTML and custom markup
//   detag/pair_format.h  the bytes that structure a pair
//   detag/commit.h       outputs written aside and put in place all together, with the
//                        checks against replacing an input and backups of old files whose
//                        bytes differ
//   detag/whole_file.h   a regular file read whole into memory
//   detag/system.h       descriptors and writes every program needs
//   detag/html_tokens.h  HTML read as a browser's tokenizer reads it: tokens with their
//                        byte ranges, character references and decoding
// Everything else under engine/ is the library's own. The library knows no console and
// no front-end channel: what it finds it reports through EngineReports, which each program
// implements with its own texts, or returns.
//
// What each program adds: detag/detagd their option scan, run state, console and channel
// reports, progress display, usage screen and message texts (converter/); detag-merge the
// alignment of two versions and the carrying of a translation (merge/); detag-po the PO
// catalogue (po/).
#pragma once

#include "detag/markup.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace detag {

// The instruction sets the engines can use. The machine's best is chosen when the program
// starts; `plain` runs on every machine of the architecture.
enum class VectorLevel { plain, sse4, avx2, avx512, avx512_vbmi2, neon };

std::string_view vector_level_name(VectorLevel level);

// The levels this build has and this processor runs, the best first; `plain` is last.
const std::vector<VectorLevel>& machine_vector_levels();

// How the engines use the machine: the instruction set of the scanning kernels and the
// threads that share a large file. Chosen from the machine when the program starts; tests
// and benchmarks set them in process. No environment variable changes them.
struct EngineSettings {
    VectorLevel vector_level;    // the kernels of the separation's scanner
    unsigned threads;            // for a large file, at most; 1: one pass on the calling thread
    // Whether a large file takes fewer threads when other processes keep the processors
    // busy, as the machine's load tells when the file is about to be shared (the machine's
    // own settings); false: exactly `threads`.
    bool threads_by_load = false;
    std::size_t chunk_size;      // bytes of the source (or of the text file) per unit of work
    std::int64_t parallel_from;  // the smallest file shared among threads
    // The smallest pair (text and code bytes together) whose rebuild is shared among
    // threads, besides parallel_from. A shared rebuild reports its progress per range, so
    // a smaller pair would show fewer or other percentages than one pass does; tests lower
    // it to reach the shared rebuild with small pairs.
    std::int64_t shared_rebuild_from;
};

// The settings for this machine: its best level, a thread per processor it may run on
// (eight at most), fewer by the load when a large file is shared.
EngineSettings machine_engine_settings();
// The threads for `usable` processors while `others` threads of other processes run.
unsigned threads_for_machine(unsigned usable, unsigned others);
// The threads that share a large file now: `settings.threads`, or, by the load, as many of
// them as the processors that other processes leave idle (threads_for_machine; one on a
// busy machine). Asked only where a file is large enough to be shared.
unsigned sharing_threads(const EngineSettings& settings);

// The settings in force, initially machine_engine_settings().
EngineSettings& engine_settings();

// What a run writes and reads.
enum class ConvertMode {
    pair,       // separate the source into its text file (.ttt) and code file (.ccc)
    plain_text, // separate the source into its readable text alone (.txt)
    rebuild,    // rebuild the document (.dtg) from the pair beside the source name
};

// The limits of a program's build, for files it will read again.
struct EngineLimits {
    std::int64_t max_markers = INT64_MAX; // the most markers a pair may hold to be rebuilt
};

struct ConvertRequest {
    std::string source;  // the document; the outputs' names are made from it
    Markup markup;       // unused by the rebuild
    ConvertMode mode;
    EngineLimits limits;
    // The markup is HTML (not a custom markup of the same characters): the separation also
    // says where its pieces hide text that a browser shows.
    bool read_as_html = false;
};

// The files a run reads and writes, known once the run has named them.
struct ConvertNames {
    std::string text, code, other; // other: the plain text or the rebuilt document
};

// What a run did: whether it succeeded, the bytes it read and the markers it counted.
struct ConvertResult {
    bool ok = false;
    std::int64_t text_length = 0; // the source, or the pair's text file
    std::int64_t code_length = 0; // the pair's code file (rebuild)
    std::int64_t markers = 0;     // the pair's markers (rebuild)
    std::int64_t pieces = 0;      // the pieces of the source, the markers written (separation)
};

// The failures that end a run. Each is reported once, as the run's last report.
enum class EngineFailure {
    source_not_found, source_not_read, source_is_output,
    pair_not_opened, pair_not_written, plain_not_opened, plain_not_written,
    data_not_opened, data_not_read, data_mismatch, data_too_large,
    rebuilt_not_opened, rebuilt_not_written,
};

// The steps of a run, in order, each with the file it concerns.
enum class EngineStep {
    reading_source,  // the source is open
    creating,        // an output of the separation is prepared
    separating,      // the separation's pass starts (progress reports follow)
    searching_pair,  // the rebuild's counting pass starts
    reading_code,    // the rebuild opened the code file
    reading_text,    // the rebuild opened the text file
    rebuilding,      // the rebuild of the document (the source name) starts
    creating_rebuilt,// the rebuilt document is prepared (progress reports follow)
};

// How a run reports what happens; each program implements it with its own texts and
// sinks. Calls come from the calling thread only.
class EngineReports {
public:
    virtual ~EngineReports() = default;
    virtual void step(EngineStep step, const std::string& name) = 0;
    // A percentage of the current pass, from 0 up.
    virtual void progress(std::int64_t percent) = 0;
    // The markers of the pair that the rebuild counted.
    virtual void marker_count(std::int64_t count) = 0;
    // A warning that does not fail the run: its text, to which the program adds its prefix.
    virtual void warning(std::string_view text) = 0;
    // A finished note that helps the user act.
    virtual void note(std::string_view text) = 0;
    // A note to show at once: the run waits for another run's lock on a folder.
    virtual void waiting(std::string_view text) { note(text); }
    // The failure that ends the run.
    virtual void fatal(EngineFailure failure) = 0;
};

// Names the run's files in `names`, then runs it. Everything it finds goes to `reports`;
// a failure has been reported through reports.fatal() when the result is not ok.
ConvertResult convert(const ConvertRequest& request, ConvertNames& names, EngineReports& reports);

} // namespace detag
