// The comparison of a shared rebuild with its case leaves out the progress updates and
// nothing else: a filter that took more would hide a wrong message, a missing pass opening
// or a wrong summary.
#include "progress_updates.h"

#include "run_program.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

TEST(ProgressUpdates, OnlyTheConsoleUpdatesAreTakenOut)
{
    const struct {
        const char* given;
        const char* expected;
    } table[] = {
        {"Creating file: doc.dtg\n  0 %\b\b\b0 %\b\b\b9 %\b\b\b\b10 %\b\b\b\b99 %\b\b\b\b100 %\n5 bytes in 0 seconds.\n",
         "Creating file: doc.dtg\n  0 %\b\b\b\b100 %\n5 bytes in 0 seconds.\n"},
        {"\b\b\b\b\b100 %x", "x"}, // an update to 100 (five backspaces) is an update
        // Not updates: left as they are.
        {"\b\b\b\b100 %\n", "\b\b\b\b100 %\n"}, // the summary's closing
        {"\b\b\b10 %", "\b\b\b10 %"},           // three backspaces take one digit
        {"\b\b\b\b1 %", "\b\b\b\b1 %"},         // four take two
        {"\b\b\b\b\b\b100 %", "\b\b\b\b\b\b100 %"},
        {"\b\b\b5%", "\b\b\b5%"},
        {"\b\b\b5 ", "\b\b\b5 "},
        {"\b\b\b %", "\b\b\b %"},
        {"  0 %", "  0 %"},
        {"5 %\b\b", "5 %\b\b"},
    };
    for (const auto& row : table)
        EXPECT_EQ(visible(without_console_updates(row.given)), visible(row.expected)) << visible(row.given);
}

TEST(ProgressUpdates, OnlyTheChannelRecordsAfterAProgressRecordAreTakenOut)
{
    const struct {
        const char* given;
        const char* expected;
    } table[] = {
        {"0\rSearching for smileys...\rCreating file: doc.dtg\r0\r0\r1\r61\rDETAG Warning: x\r100\r5 bytes in 0 seconds\r\x01",
         "0\rSearching for smileys...\rCreating file: doc.dtg\r0\rDETAG Warning: x\r100\r5 bytes in 0 seconds\r\x01"},
        {"0\r7\r99\rDETAG Error: x\r\x01", "0\rDETAG Error: x\r\x01"},
        // Not progress records: left as they are.
        {"0\r1000\r12a\r\r5\r", "0\r1000\r12a\r\r5\r"},
        {"0\r5\r\x01", "0\r5\r\x01"}, // a final record is never progress
        {"0\r5", "0\r5"},             // bytes after the last record
        {"Reading: 12\r34\r", "Reading: 12\r34\r"},
    };
    for (const auto& row : table)
        EXPECT_EQ(visible(without_channel_updates(row.given)), visible(row.expected)) << visible(row.given);
}

} // namespace
