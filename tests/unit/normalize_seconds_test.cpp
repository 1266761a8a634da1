// The comparison of run outputs ignores the seconds of a summary, and nothing else: a
// helper that replaced too much would hide a wrong byte count.
#include "run_program.h"

#include <gtest/gtest.h>

using testing_support::normalize_seconds;

namespace {

TEST(NormalizeSeconds, ZeroesTheSecondsOfEverySummary)
{
    const struct {
        const char* given;
        const char* expected;
    } table[] = {
        {"17 bytes in 0 seconds.\n", "17 bytes in 0 seconds.\n"},
        {"17 bytes in 1 seconds.\n", "17 bytes in 0 seconds.\n"},
        {"500900 bytes in 12 seconds.\n", "500900 bytes in 0 seconds.\n"},
        {"100\r5 bytes in 3 seconds\r\x01", "100\r5 bytes in 0 seconds\r\x01"},
        {"1 bytes in 2 seconds\r1 bytes in 40 seconds\r", "1 bytes in 0 seconds\r1 bytes in 0 seconds\r"},
        // Not a summary: left as it is.
        {"17 bytes in seconds.\n", "17 bytes in seconds.\n"},
        {"17 bytes in 2 minutes\n", "17 bytes in 2 minutes\n"},
        {"17 bytes in 2x seconds\n", "17 bytes in 2x seconds\n"},
        {"17 bytes in 2", "17 bytes in 2"},
    };
    for (const auto& row : table) EXPECT_EQ(normalize_seconds(row.given), row.expected) << row.given;
}

} // namespace
