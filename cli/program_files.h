// How the programs on the engine (detag-merge, detag-po) read their inputs and put their
// outputs in place, with a message for each failure: the engine's whole-file reads and its
// all-or-nothing commit (detag/whole_file.h, detag/commit.h), the same rules as detag's.
#pragma once

#include "detag/commit.h"
#include "detag/whole_file.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace detag::cli {

// Reads an input whole; reports "cannot read NAME: REASON" and returns nothing on failure.
std::optional<WholeFile> read_input(const std::string& path);

// Reads an input a piece at a time, as read_file_in_pieces hands them; reports failure as
// read_input does. The pieces handed before a failure are to be let go by the caller.
std::optional<WholeFile> read_input_in_pieces(const std::string& path, std::size_t piece_size,
                                              const std::function<void(std::string_view)>& piece,
                                              const std::function<void(const struct stat&)>& opened = {});

// Whether putting `output` in place would take away one of `inputs` (the same file by its
// own name, through a symbolic link or on a file system that ignores case); reports which.
bool output_takes_input(const std::string& output, const std::vector<const WholeFile*>& inputs);

// The permission bits an output made of the bytes of `inputs` may have at most: none that
// any of them lacks.
mode_t output_mode(const std::vector<const WholeFile*>& inputs);

struct Output {
    std::string path;
    std::string_view bytes;
    KeepOld keep = KeepOld::never;
};

// Puts `outputs` in place together through the commit, each with at most the bits `mode`,
// or none of them; reports every failure, and each old file kept as a backup with a
// warning. False on failure, every old file as it was.
bool write_outputs(const std::vector<Output>& outputs, mode_t mode);

// Puts `output` in place as write_outputs does, its bytes (output.bytes unused) given by
// `make` to the writer it is called with, piece by piece as they are made, so that a large
// output is never held whole. When `make` returns false (having said why), nothing is put in
// place and nothing more is reported. A name that cannot be replaced is reported as
// write_outputs reports it, after `make` (whose pieces go nowhere then) has returned true, so
// that what `make` finds wrong is said first, as where the output is made before it is written.
bool write_output_in_pieces(const Output& output, mode_t mode,
                            const std::function<bool(const std::function<void(std::string_view)>& put)>& make);

} // namespace detag::cli
