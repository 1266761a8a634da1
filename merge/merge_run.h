#pragma once

namespace detag::merge {

// One run of detag-merge: the command line in, the exit status out (0 done, 1 failed,
// 2 usage error).
int run_merge(int argc, char** argv);

} // namespace detag::merge
