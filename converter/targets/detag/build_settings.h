// Settings of the console build `detag`: no name limit of its own, 64-bit counters.
#pragma once

#include <cstdint>
#include <string_view>

namespace detag {

struct BuildSettings {
    static constexpr std::string_view program = "detag";
    // First piece of the usage screen.
    static constexpr std::string_view banner =
        "\nDETAG:  A Code Detagging Utility for OS/2\n        v2.0  11 Nov 95\n"
        "        Linux edition by the detag developers";
    // Longest source path accepted (0: no limit of our own; the system's limit applies).
    static constexpr std::size_t max_source_path = 0;
    // Console form of "source not found" names the source path.
    static constexpr bool not_found_names_source = false;
    // The reassembly announces itself on the channel with a progress record 0.
    static constexpr bool progress_before_search = true;
    // Largest marker count a pair may hold.
    static constexpr std::int64_t max_markers = INT64_MAX;

    // The number given after `g` as a descriptor.
    static constexpr long long channel_handle(long long number) { return number; }
};

} // namespace detag
