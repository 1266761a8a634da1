// Progress of an engine pass. The rule is per step: after each step, when
// wait1 / total * 100 (in floating point) is greater than wait2, report wait2 and count it
// up, at most once per step. The wait1 at which the next report falls due is computed
// ahead, so a run of bytes costs one comparison, not one per byte.
#pragma once

#include "detag/engine.h"

#include <cstdint>

namespace detag {

class Progress {
public:
    // Starts a pass over `total` bytes, with wait1 and wait2 at 0; the percentages go to
    // `reports`.
    Progress(std::int64_t total, EngineReports& reports);

    // `steps` steps, each adding 1 to wait1.
    void advance(std::int64_t steps)
    {
        while (steps > 0) {
            std::int64_t need = due_ - wait1_;
            if (need < 1) need = 1;
            if (need > steps) {
                wait1_ += steps;
                return;
            }
            wait1_ += need;
            steps -= need;
            report();
        }
    }

    // A step that adds nothing to wait1 (a marker of the text file).
    void idle_step()
    {
        if (wait1_ >= due_) report();
    }

    std::int64_t wait1() const { return wait1_; } // steps counted so far
    std::int64_t wait2() const { return wait2_; } // the next percentage due

    // The smallest wait1 >= 1 at which value `w` is due; INT64_MAX when never.
    static std::int64_t threshold(std::int64_t total, std::int64_t w);

private:
    void report();

    std::int64_t total_;
    EngineReports& reports_;
    std::int64_t wait1_ = 0;
    std::int64_t wait2_ = 0;
    std::int64_t due_;
};

} // namespace detag
