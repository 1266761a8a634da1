// Shared by the detag-merge tests: the programs, and the steps of a translator's work.
#pragma once

#include "converter_paths.h"
#include "line_ends.h"
#include "run_program.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using testing_support::to_crlf;

inline const std::string merge_program = DETAG_MERGE_BIN;

// `text` with the first `from` replaced by `to`; a test fixture that names text it does not
// hold is a mistake in the test.
inline std::string replace_first(std::string text, const std::string& from, const std::string& to)
{
    auto at = text.find(from);
    if (at == std::string::npos) {
        ADD_FAILURE() << "fixture: " << testing_support::visible(from) << " not found";
        return text;
    }
    return text.replace(at, from.size(), to);
}

struct Edit {
    std::string from, to;
};

inline std::string apply_edits(std::string text, const std::vector<Edit>& edits)
{
    for (const Edit& e : edits) text = replace_first(std::move(text), e.from, e.to);
    return text;
}

// Runs the converter in `dir`; the run must succeed.
inline void run_detag(const std::string& dir, const std::vector<std::string>& args)
{
    testing_support::RunResult r = testing_support::run_program(converter_path("detag"), {dir, args});
    ASSERT_EQ(r.status, 0) << "detag " << args.at(0) << ": " << r.out << r.err;
}

inline testing_support::RunResult run_merge(const std::string& dir, const std::vector<std::string>& args)
{
    return testing_support::run_program(merge_program, {dir, args});
}

