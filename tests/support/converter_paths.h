// Paths of the built converters, handed in by the build.
#pragma once

#include <string>

inline std::string converter_path(const std::string& build)
{
    return build == "detagd" ? DETAGD_BIN : DETAG_BIN;
}

// Both builds, for tests that run over each of them.
inline const char* const converter_builds[] = {"detag", "detagd"};
