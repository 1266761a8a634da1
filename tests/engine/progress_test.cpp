// The progress meter against the rule it implements, evaluated step by step.
#include "progress.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

using detag::Progress;

namespace {

// The comparison is strict and done in floating point, so a step that lands on the value has not
// passed it: with a total of 2 and value 50, step 1 gives 50.0 and only step 2 exceeds.
bool exceeds(std::int64_t k, std::int64_t total, std::int64_t w)
{
    return static_cast<double>(k) / static_cast<double>(total) * 100.0 > static_cast<double>(w);
}

TEST(ProgressThreshold, IsTheFirstStepPastEachValue)
{
    for (std::int64_t total = 1; total <= 2500; ++total) {
        for (std::int64_t w = 0; w <= 100; ++w) {
            std::int64_t k = 1;
            while (k <= total && !exceeds(k, total, w)) ++k;
            // The search starts at step 1 and runs off the end when no step exceeds the value, as
            // for 100; INT64_MAX stands for that.
            std::int64_t expected = k > total ? INT64_MAX : k;
            ASSERT_EQ(Progress::threshold(total, w), expected) << "total " << total << " value " << w;
        }
    }
}

TEST(ProgressThreshold, HoldsForHugeTotals)
{
    // These totals are too large to search step by step, so the result is checked at its border:
    // it exceeds the value and the step before it does not. A result of 1 has no earlier step to
    // check.
    for (std::int64_t total : {INT64_C(4294967296), INT64_C(5000000001), INT64_C(1) << 52, (INT64_C(1) << 60) + 7}) {
        for (std::int64_t w = 0; w < 100; ++w) {
            std::int64_t k = Progress::threshold(total, w);
            ASSERT_TRUE(exceeds(k, total, w)) << total << " " << w;
            ASSERT_TRUE(k == 1 || !exceeds(k - 1, total, w)) << total << " " << w;
        }
        EXPECT_EQ(Progress::threshold(total, 100), INT64_MAX);
    }
    EXPECT_EQ(Progress::threshold(0, 0), INT64_MAX);
}

// Counts the progress reports; after every step the test looks whether one came.
class CountingReports final : public detag::EngineReports {
public:
    void step(detag::EngineStep, const std::string&) override {}
    void progress(std::int64_t) override { ++count; }
    void marker_count(std::int64_t) override {}
    void warning(std::string_view) override {}
    void note(std::string_view) override {}
    void fatal(detag::EngineFailure) override {}

    int count = 0;
};

class ProgressSteps : public ::testing::Test {
protected:
    // Looking resets the count, so each look covers only the steps since the previous one.
    int reports_since_last_look()
    {
        const int records = reports_.count;
        reports_.count = 0;
        return records;
    }

    CountingReports reports_;
};

TEST_F(ProgressSteps, BulkAndIdleStepsReportAsTheStepwiseRule)
{
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        std::int64_t total = std::uniform_int_distribution<std::int64_t>(1, round < 150 ? 300 : 100000)(random);
        Progress progress(total, reports_);
        // A step gives at most one report and raises wait2 by one, so wait2 can lag behind the
        // percentage. With a total of 2, step 1 reaches 50 but reports once, and an idle step
        // after it reports again, since 50 exceeds 1.
        std::int64_t wait1 = 0, wait2 = 0; // the rule's own state
        while (wait1 < total) {
            if (random() % 4 == 0) { // a marker: a step that adds nothing
                progress.idle_step();
                int expected = exceeds(wait1, total, wait2) ? 1 : 0;
                wait2 += expected;
                ASSERT_EQ(reports_since_last_look(), expected) << "idle step, total " << total;
                continue;
            }
            // Capped at what remains, so wait1 ends exactly on the total.
            std::int64_t steps = std::min<std::int64_t>(total - wait1, 1 + random() % 300);
            progress.advance(steps);
            int expected = 0;
            for (std::int64_t s = 0; s < steps; ++s) {
                ++wait1;
                if (exceeds(wait1, total, wait2)) {
                    ++wait2;
                    ++expected;
                }
            }
            ASSERT_EQ(reports_since_last_look(), expected) << "total " << total << " at " << wait1;
            ASSERT_EQ(progress.wait2(), wait2);
        }
        ASSERT_EQ(progress.wait1(), total);
    }
}

} // namespace
