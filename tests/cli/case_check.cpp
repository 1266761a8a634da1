#include "case_check.h"

#include "scratch_files.h"

#include <gtest/gtest.h>

using namespace testing_support;

void expect_case_result(const CliCase& c, const RunResult& result, const std::string& dir)
{
    EXPECT_EQ(result.status, c.exit_status);
    EXPECT_EQ(visible(normalize_seconds(result.out)), visible(c.out)) << "standard output";
    EXPECT_EQ(visible(result.err), visible(c.err)) << "standard error";
    EXPECT_EQ(visible(normalize_seconds(result.channel)), visible(c.channel)) << "channel";

    std::map<std::string, std::string> expected = c.inputs;
    for (const auto& [name, bytes] : c.outputs) expected[name] = bytes;
    std::map<std::string, std::string> left = list_files(dir);
    for (const auto& [name, bytes] : expected) {
        auto found = left.find(name);
        if (found == left.end()) {
            ADD_FAILURE() << "missing file " << name;
            continue;
        }
        EXPECT_EQ(visible(found->second), visible(bytes)) << "file " << name;
        left.erase(found);
    }
    for (const auto& [name, bytes] : left) ADD_FAILURE() << "unexpected file " << name;
}
