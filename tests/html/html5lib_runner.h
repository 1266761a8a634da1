// The html5lib tokenizer tests (.test files, JSON) run against detag::html::Tokenizer: each
// case in each of its initial states, its token stream compared with the expected one
// (adjacent character tokens joined; parse errors not compared).
#pragma once

#include <string>
#include <vector>

namespace detag::html::testing {

struct CaseFailure {
    std::string name;   // the case's description and initial state
    std::string detail; // input, expected and actual tokens
};

struct FileResult {
    int passed = 0;
    std::vector<CaseFailure> failures;
    std::string error; // the file could not be read or parsed
};

FileResult run_tokenizer_test_file(const std::string& path);

} // namespace detag::html::testing
