// Paths of the built converters, handed in by the build.
#pragma once

#include <string>

inline std::string converter_path(const std::string& build)
{
    return build == "detagd" ? DETAGD_BIN : DETAG_BIN;
}
