#include "build_settings.h"
#include "engines.h"
#include "messages.h"
#include "output_files.h"
#include "progress.h"
#include "report.h"
#include "run_state.h"
#include "scanner.h"

#include <algorithm>
#include <string>
#include <sys/stat.h>

namespace detag {

namespace {

void report_not_found()
{
    if (BuildSettings::not_found_names_source)
        fail(source_not_found, "\nDETAG Error: Source file " + run.source_file_name + " could not be found.\n\a");
    else
        fail(source_not_found);
}

void report_line(std::string_view console_prefix, std::string_view channel_prefix, const std::string& name,
                 std::string_view console_end = "\n")
{
    emit_message(std::string(console_prefix) + name + std::string(console_end), std::string(channel_prefix) + name,
                 false);
}

void report_kind()
{
    switch (run.source_file_type) {
    case 1: report_line("Detaging IPF ", "Detaging IPF ", run.source_file_name); break;
    case 2: report_line("Detaging HTML ", "Detaging HTML ", run.source_file_name); break;
    case 3: report_line("\nDetaging CUSTOM ", "Detaging CUSTOM ", run.source_file_name); break;
    default: break;
    }
}

bool is_own_output()
{
    const std::string& source = run.source_file_name;
    if (run.create_code_on == 1 && (source == run.text_file_name || source == run.code_file_name)) return true;
    return run.wp_on == 1 && source == run.wp_file_name;
}

// Reads the source's read_text_length bytes through the scanner. False when the source
// could not be read to its length.
bool scan_source(Scanner& scanner, const std::initializer_list<OutputFile*>& outputs, bool& write_failed)
{
    ByteReader reader;
    reader.attach(run.source_file_h);
    Progress progress(run.read_text_length);
    while (run.loop < run.read_text_length) {
        auto want = static_cast<std::size_t>(std::min<std::int64_t>(run.read_text_length - run.loop, io_buffer_size));
        std::size_t got = reader.fill(want);
        if (got == 0) return false; // an error, or the source shrank while it was read
        scanner.scan(reader.data(), reader.data() + got);
        run.loop += static_cast<std::int64_t>(got);
        progress.advance(static_cast<std::int64_t>(got));
        for (OutputFile* output : outputs) {
            if (output->out().failed()) {
                write_failed = true;
                return true;
            }
        }
    }
    return true;
}

} // namespace

void detag_file()
{
    FileHandle source(open_regular_file(run.source_file_name.c_str()));
    run.source_file_h = source.get();
    if (source.get() < 0) {
        report_not_found();
        return;
    }
    report_line("Reading:  ", "Reading: ", run.source_file_name);
    struct stat st;
    ::fstat(source.get(), &st);
    run.read_text_length = st.st_size;

    run.text_file_name = make_file_name(run.source_file_name, "ttt");
    run.code_file_name = make_file_name(run.source_file_name, "ccc");
    run.wp_file_name = make_file_name(run.source_file_name, "txt");
    if (is_own_output()) {
        fail(source_is_output);
        return;
    }

    OutputFile text, code, plain;
    const bool pair = run.create_code_on == 1;
    if (pair) {
        bool text_made = text.create(run.text_file_name);
        bool code_made = code.create(run.code_file_name);
        if (!text_made || !code_made) {
            fail(pair_not_opened);
            return;
        }
        run.text_file_h = text.fd();
        run.code_file_h = code.fd();
        report_line("Creating: ", "Creating: ", run.code_file_name);
        report_line("Creating: ", "Creating: ", run.text_file_name);
    }
    if (run.wp_on == 1) {
        if (!plain.create(run.wp_file_name)) {
            fail(plain_not_opened);
            return;
        }
        run.wp_file_h = plain.fd();
        report_line("Creating: ", "Creating: ", run.wp_file_name);
    }
    report_kind();
    emit_progress(0, "  0 %");

    // Exactly one of the two modes is on: the pair, or plain text.
    Scanner scanner(run.on_code_char, run.on2_code_char, run.off_code_char, pair ? text.out() : plain.out(),
                    pair ? &code.out() : nullptr);
    bool write_failed = false;
    std::initializer_list<OutputFile*> outputs = {&text, &code, &plain};
    if (!scan_source(scanner, outputs, write_failed)) {
        fail(source_not_read);
        return;
    }
    run.code_on = scanner.state() != Scanner::State::text;
    run.quote_on = scanner.state() == Scanner::State::quoted;

    OutputFile* written[2] = {pair ? &text : &plain, pair ? &code : nullptr};
    for (OutputFile* output : written) {
        if (output && (write_failed || !output->finish())) write_failed = true;
    }
    for (OutputFile* output : written) {
        if (!write_failed && output && !output->commit()) write_failed = true;
    }
    if (write_failed) {
        fail(pair ? pair_not_written : plain_not_written);
        return;
    }
    set_normal_attributes(run.text_file_name);
    set_normal_attributes(run.code_file_name);
    set_normal_attributes(run.wp_file_name);

    if (pair && !scanner.pair_rebuilds_exactly())
        emit_warning("DETAG Warning: " + run.text_file_name + " will not rebuild " + run.source_file_name + " exactly");
}

} // namespace detag
