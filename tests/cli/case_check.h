// Compares what a run produced with what its case expects: the exit status, standard output,
// standard error, channel bytes, and every file left in the run's folder.
#pragma once

#include "case_file.h"
#include "run_program.h"

#include <string>

void expect_case_result(const CliCase& c, const testing_support::RunResult& result, const std::string& dir);
