// The converter with its engine settings chosen on the command line, for the benchmark:
//   engine_run --levels                       the vector levels of this machine, best first
//   engine_run --settings                     the level, and the threads a large file gets here now
//   engine_run [--level NAME] [--threads N] [--chunk BYTES] [--parallel-from BYTES] -- ARGUMENTS...
// runs the converter on ARGUMENTS as `detag` would.
#include "converter.h"
#include "detag/engine.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace detag;

namespace {

int usage()
{
    std::fputs("usage: engine_run --levels | --settings | [--level NAME] [--threads N] [--chunk BYTES]\n"
               "                  [--parallel-from BYTES] -- ARGUMENTS...\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    EngineSettings& settings = engine_settings();
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--levels") {
            for (VectorLevel level : machine_vector_levels()) std::printf("%s\n", vector_level_name(level).data());
            return 0;
        }
        if (arg == "--settings") {
            // The threads a large file would be shared among now.
            std::printf("%s, %u threads\n", vector_level_name(settings.vector_level).data(), sharing_threads(settings));
            return 0;
        }
        if (arg == "--level" && i + 1 < argc) {
            const std::string_view name = argv[++i];
            bool found = false;
            for (VectorLevel level : machine_vector_levels()) {
                if (vector_level_name(level) == name) {
                    settings.vector_level = level;
                    found = true;
                }
            }
            if (!found) return usage();
        } else if (arg == "--threads" && i + 1 < argc) {
            settings.threads = static_cast<unsigned>(std::atoi(argv[++i]));
            if (settings.threads < 1) return usage();
            settings.threads_by_load = false;
        } else if (arg == "--chunk" && i + 1 < argc) {
            settings.chunk_size = static_cast<std::size_t>(std::atoll(argv[++i]));
            if (settings.chunk_size < 1) return usage();
        } else if (arg == "--parallel-from" && i + 1 < argc) {
            settings.parallel_from = std::atoll(argv[++i]);
        } else if (arg == "--") {
            ++i;
            break;
        } else {
            return usage();
        }
    }
    std::vector<const char*> args{argv[0]};
    for (; i < argc; ++i) args.push_back(argv[i]);
    return run_converter(static_cast<int>(args.size()), args.data());
}
