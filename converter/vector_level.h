// The instruction sets the engines can use. The machine's best is chosen when the program
// starts; `plain` runs on every machine of the architecture.
#pragma once

#include <string_view>
#include <vector>

namespace detag {

enum class VectorLevel { plain, sse4, avx2, avx512, avx512_vbmi2, neon };

std::string_view vector_level_name(VectorLevel level);

// The levels this build has and this processor runs, the best first; `plain` is last.
const std::vector<VectorLevel>& machine_vector_levels();

} // namespace detag
