// The code file of a pair, read piece by piece: each piece runs to a CR, its terminator.
#pragma once

#include "byte_io.h"
#include "byte_search.h"
#include "detag/pair_format.h"
#include "run_copy.h"

#include <cstdint>

namespace detag {

class CodeCursor {
public:
    // Reads from the descriptor's position, or from `offset` (ByteReader::attach).
    explicit CodeCursor(int fd, std::int64_t offset = -1) { reader_.attach(fd, offset); }

    bool failed() const { return reader_.failed(); }
    int error() const { return reader_.error(); }
    // The first byte of the piece (or rest) taken last; -1 when it was empty.
    int first_byte() const { return first_; }

    // Consumes the bytes up to and including the (k+1)-th CR: a piece holding k CRs, and
    // its terminator. Writes the piece without the terminator to `out` when given. Returns
    // the bytes consumed, or -1 when the file ends first.
    std::int64_t take_piece(std::int64_t k, ByteWriter* out)
    {
        std::int64_t consumed = 0;
        first_ = -1;
        for (;;) {
            if (pos_ == size_ && !refill()) return -1;
            const unsigned char* start = reader_.data() + pos_;
            if (consumed == 0 && !(k == 0 && *start == eol_char)) first_ = *start;
            const unsigned char* cr = find_byte(start, reader_.data() + size_, eol_char);
            if (cr == reader_.data() + size_) {
                if (out) out->put(start, size_ - pos_);
                consumed += static_cast<std::int64_t>(size_ - pos_);
                pos_ = size_;
                continue;
            }
            auto through = static_cast<std::size_t>(cr - start) + 1;
            pos_ += through;
            consumed += static_cast<std::int64_t>(through);
            if (k-- == 0) {
                if (out) put_run(*out, start, through - 1, reader_.data() + size_);
                return consumed;
            }
            if (out) put_run(*out, start, through, reader_.data() + size_);
        }
    }

    // Consumes the rest of the file, writing it to `out` when given. Returns the bytes
    // consumed; `cr_count` receives the number of CRs among them.
    std::int64_t take_rest(ByteWriter* out, std::int64_t& cr_count)
    {
        std::int64_t consumed = 0;
        cr_count = 0;
        first_ = -1;
        while (pos_ < size_ || refill()) {
            const unsigned char* p = reader_.data() + pos_;
            if (consumed == 0) first_ = *p;
            const unsigned char* end = reader_.data() + size_;
            if (out) out->put(p, size_ - pos_);
            consumed += static_cast<std::int64_t>(size_ - pos_);
            cr_count += count_byte(p, end, eol_char);
            pos_ = size_;
        }
        return consumed;
    }

private:
    bool refill()
    {
        size_ = reader_.fill();
        pos_ = 0;
        return size_ > 0;
    }

    ByteReader reader_;
    std::size_t pos_ = 0;
    std::size_t size_ = 0;
    int first_ = -1;
};

} // namespace detag
