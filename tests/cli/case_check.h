// A case's run folder, and the check of what a run left: the exit status, standard output,
// standard error, channel bytes, and every file left in the run's folder with its bytes and,
// where the case gives them, its permission bits.
#pragma once

#include "case_file.h"
#include "run_program.h"

#include <string>

// Writes the case's input files into `dir`, with their permission bits and times.
void prepare_case(const CliCase& c, const std::string& dir);

// What of a run is compared with the case: everything, or everything but the progress
// updates on standard output and on the channel (see progress_updates.h).
enum class CaseCompare { everything, apart_from_progress_updates };

void expect_case_result(const CliCase& c, const testing_support::RunResult& result, const std::string& dir,
                        CaseCompare compare = CaseCompare::everything);
