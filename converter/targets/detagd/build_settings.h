// Settings of the compact build `detagd`: the 80-byte names and 16-bit counts of its
// original platform, and its own banner and wording.
#pragma once

#include <cstdint>
#include <string_view>

namespace detag {

struct BuildSettings {
    static constexpr std::string_view program = "detagd";
    static constexpr std::string_view banner =
        "\nDETAG:  A Code Detagging Utility for DOS\n        v1.0  11 Nov 95\n"
        "        Linux edition by the detag developers";
    // A name buffer holds 80 bytes with its closing NUL.
    static constexpr std::size_t max_source_path = 79;
    static constexpr bool not_found_names_source = true;
    static constexpr bool progress_before_search = false;
    // The marker count is a signed 16-bit number.
    static constexpr std::int64_t max_markers = INT16_MAX;

    // The number is taken as a 32-bit value whose low 16 bits name the handle.
    static constexpr long long channel_handle(long long number)
    {
        return static_cast<std::int16_t>(static_cast<std::uint32_t>(number) & 0xFFFFu);
    }
};

} // namespace detag
