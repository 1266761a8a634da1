// The rebuild's copy of a run of the text file or of a piece into the rebuilt document.
#pragma once

#include "byte_io.h"

#include <cstddef>
#include <cstring>

namespace detag {

// Appends the n bytes at p to `out`. Most runs and pieces are short, of every length: a
// run of 64 bytes at most, with 64 bytes readable from p on (up to `readable_end`), goes
// as one copy of 64 bytes into the room at the end of the buffer, of which n count (what
// comes next overwrites the rest). A call of memcpy takes branches by the run's length
// that a processor cannot foresee.
inline void put_run(ByteWriter& out, const unsigned char* p, std::size_t n, const unsigned char* readable_end)
{
    if (n <= 64 && readable_end - p >= 64)
        if (unsigned char* to = out.reserve(64)) {
            std::memcpy(to, p, 64);
            out.commit(n);
            return;
        }
    out.put(p, n);
}

} // namespace detag
