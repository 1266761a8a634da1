// The separation's vector kernels, one set per instruction set, chosen at run time. Each
// reads 64-byte blocks as class masks, walks them (block_walk.h) and gathers the bytes of
// each output with a vector compress.
#pragma once

#include "block_walk.h"
#include "scan_facts.h"
#include "detag/engine.h"

#include <cstddef>

namespace detag {

struct ScanKernels {
    // Scans [p, p+n), which lies at `offset` in the document, from `state` and returns the
    // state after it. Text bytes go to `text`, code bytes to `code` (null in plain-text mode),
    // each pointer advanced past what it received; a kernel may write up to 64 bytes beyond
    // that, so `text` needs room for n + 64 bytes and `code` for 2n + 64. `facts` are kept in
    // pair mode only, but for the pieces that pass a quoted off-character, kept in both (and
    // listed where they begin with `list_flagged`).
    ScanState (*scan)(const unsigned char* p, std::size_t n, std::int64_t offset, bool list_flagged, ScanState state,
                      const ScanChars& chars, ScanFacts& facts, unsigned char*& text, unsigned char*& code);
    // walk_end_states (block_walk.h) over [p, p+n); writes nothing.
    void (*end_states)(const unsigned char* p, std::size_t n, const ScanChars& chars, ScanState ends[3]);
};

// The kernels of a level; null for the plain level, which has none.
const ScanKernels* scan_kernels(VectorLevel level);

} // namespace detag
