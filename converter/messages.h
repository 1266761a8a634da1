// The fatal errors of the converter. The console form is the channel text followed by its
// ending; the channel form is the text alone, sent as the run's final record.
#pragma once

#include <string_view>

namespace detag {

struct FatalError {
    std::string_view text;
    std::string_view console_end;
};

inline constexpr FatalError source_not_found{"DETAG Error: Source file could not be found", ".\n\a"};
inline constexpr FatalError source_not_read{"DETAG Error: Source file could not be read", ".\n\a"};
inline constexpr FatalError source_is_output{"DETAG Error: Source file is also an output file", ".\n\a"};
inline constexpr FatalError pair_not_opened{"DETAG Error: Data files could not be opened", ".\n\a"};
inline constexpr FatalError pair_not_written{"DETAG Error: Data files could not be written", ".\n\a"};
inline constexpr FatalError plain_not_opened{"DETAG Error: Normal text file could not be opened", "\n\a"};
inline constexpr FatalError plain_not_written{"DETAG Error: Normal text file could not be written", "\n\a"};
inline constexpr FatalError data_not_opened{"DETAG Error: UnDETAG data files could not be opened", "\n\a"};
inline constexpr FatalError data_not_read{"DETAG Error: UnDETAG data files could not be read", "\n\a"};
inline constexpr FatalError data_mismatch{"DETAG Error: UnDETAG data files do not match", "\n\a"};
inline constexpr FatalError data_too_large{"DETAG Error: UnDETAG data files are too large", "\n\a"};
inline constexpr FatalError rebuilt_not_opened{"DETAG Error: UnDETAG output text file could not be opened", "\n\a"};
inline constexpr FatalError rebuilt_not_written{"DETAG Error: UnDETAG output text file could not be written", "\n\a"};

} // namespace detag
