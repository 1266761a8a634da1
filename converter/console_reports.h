// The console programs' side of the engine's reports: each step, warning and failure of a
// run in the words of detag (or detagd), on the console or the front-end channel.
#pragma once

#include "detag/engine.h"
#include "run_state.h"

namespace detag {

class ConsoleReports final : public EngineReports {
public:
    explicit ConsoleReports(const RunState& run) : run_(run) {}

    void step(EngineStep step, const std::string& name) override;
    void progress(std::int64_t percent) override;
    void marker_count(std::int64_t count) override;
    void warning(std::string_view text) override;
    void note(std::string_view text) override;
    void waiting(std::string_view text) override;
    void fatal(EngineFailure failure) override;

private:
    const RunState& run_;
};

} // namespace detag
