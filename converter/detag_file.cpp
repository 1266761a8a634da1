#include "build_settings.h"
#include "engines.h"
#include "output_files.h"
#include "progress.h"
#include "scanner.h"

#include <algorithm>
#include <string>
#include <sys/stat.h>

namespace detag {

namespace {

void report_not_found(RunState& run)
{
    if (BuildSettings::not_found_names_source)
        emit_fatal(source_not_found, "\nDETAG Error: Source file " + run.source_file_name + " could not be found.\n\a");
    else
        emit_fatal(source_not_found);
    run.return_err = 1;
}

void report_kind(const RunState& run)
{
    switch (run.source_file_type) {
    case 1: emit_name("Detaging IPF ", "Detaging IPF ", run.source_file_name, "\n"); break;
    case 2: emit_name("Detaging HTML ", "Detaging HTML ", run.source_file_name, "\n"); break;
    case 3: emit_name("\nDetaging CUSTOM ", "Detaging CUSTOM ", run.source_file_name, "\n"); break;
    default: break;
    }
}

bool is_own_output(const RunState& run)
{
    const std::string& source = run.source_file_name;
    if (run.create_code_on == 1 && (source == run.text_file_name || source == run.code_file_name)) return true;
    return run.wp_on == 1 && source == run.wp_file_name;
}

enum class ScanOutcome { scanned, read_failed, write_failed };

// Reads `length` bytes of the source through the scanner, into `outputs`.
ScanOutcome scan_source(int source_fd, std::int64_t length, Scanner& scanner,
                        std::initializer_list<const ByteWriter*> outputs)
{
    ByteReader reader;
    reader.attach(source_fd);
    Progress progress(length);
    for (std::int64_t loop = 0; loop < length;) {
        auto want = static_cast<std::size_t>(std::min<std::int64_t>(length - loop, io_buffer_size));
        std::size_t got = reader.fill(want);
        if (got == 0) return ScanOutcome::read_failed; // an error, or the source shrank while it was read
        scanner.scan(reader.data(), reader.data() + got);
        loop += static_cast<std::int64_t>(got);
        progress.advance(static_cast<std::int64_t>(got));
        for (const ByteWriter* output : outputs) {
            if (output->failed()) return ScanOutcome::write_failed; // no use going on
        }
    }
    return ScanOutcome::scanned;
}

} // namespace

void detag_file(RunState& run)
{
    FileHandle source(open_regular_file(run.source_file_name.c_str()));
    if (source.get() < 0) return report_not_found(run);
    emit_name("Reading:  ", "Reading: ", run.source_file_name, "\n");
    struct stat st;
    ::fstat(source.get(), &st);
    run.read_text_length = st.st_size;

    run.text_file_name = make_file_name(run.source_file_name, "ttt");
    run.code_file_name = make_file_name(run.source_file_name, "ccc");
    run.wp_file_name = make_file_name(run.source_file_name, "txt");
    if (is_own_output(run)) return fail(run, source_is_output);

    OutputFile text, code, plain;
    const bool pair = run.create_code_on == 1;
    if (pair) {
        bool text_made = text.create(run.text_file_name);
        bool code_made = code.create(run.code_file_name);
        if (!text_made || !code_made) return fail(run, pair_not_opened);
        emit_name("Creating: ", "Creating: ", run.code_file_name, "\n");
        emit_name("Creating: ", "Creating: ", run.text_file_name, "\n");
    }
    if (run.wp_on == 1) {
        if (!plain.create(run.wp_file_name)) return fail(run, plain_not_opened);
        emit_name("Creating: ", "Creating: ", run.wp_file_name, "\n");
    }
    report_kind(run);
    emit_progress(0, "  0 %");

    // Exactly one of the two modes is on: the pair, or plain text.
    OutputFile& text_out = pair ? text : plain;
    Scanner scanner(run.on_code_char, run.on2_code_char, run.off_code_char, text_out.out(),
                    pair ? &code.out() : nullptr);
    ScanOutcome outcome = scan_source(source.get(), run.read_text_length, scanner, {&text_out.out(), &code.out()});
    if (outcome == ScanOutcome::read_failed) return fail(run, source_not_read);

    bool written = outcome == ScanOutcome::scanned && text_out.finish() && (!pair || code.finish());
    written = written && (pair ? commit_all({&text, &code}) : commit_all({&plain}));
    if (!written) return fail(run, pair ? pair_not_written : plain_not_written);
    set_normal_attributes(run.text_file_name);
    set_normal_attributes(run.code_file_name);
    set_normal_attributes(run.wp_file_name);

    if (pair && !scanner.pair_rebuilds_exactly())
        emit_warning("DETAG Warning: " + run.text_file_name + " will not rebuild " + run.source_file_name + " exactly");
    if (pair && scanner.pieces() > BuildSettings::max_markers) {
        emit_warning("DETAG Warning: " + run.text_file_name + " holds more markers than detagd can rebuild");
        emit_note(run.text_file_name + " holds " + std::to_string(scanner.pieces()) + " markers; detagd rebuilds at most " +
                  std::to_string(BuildSettings::max_markers));
    }
}

} // namespace detag
