// Paths of the built converters, handed in by the build. DETAG_TEST_CONVERTERS, when set,
// names a folder whose programs `detag` and `detagd` run instead: another build of the
// converters, such as another architecture's under an emulator (tools/arm64_cases.sh).
#pragma once

#include <cstdlib>
#include <string>

inline std::string converter_path(const std::string& build)
{
    if (const char* folder = std::getenv("DETAG_TEST_CONVERTERS"); folder && *folder)
        return std::string(folder) + "/" + (build == "detagd" ? "detagd" : "detag");
    return build == "detagd" ? DETAGD_BIN : DETAG_BIN;
}
