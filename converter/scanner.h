// The separation's byte scanner: tells code pieces from text and sends each byte where it
// belongs. Runs of bytes that change nothing are found and copied in bulk; only the bytes
// that matter in the current state go through the classification one by one.
#pragma once

#include "byte_io.h"

#include <array>
#include <cstdint>

namespace detag {

class Scanner {
public:
    enum class State : std::uint8_t { text, code, quoted };

    // `text` receives the readable text (the text file, or the plain-text file); `code`
    // receives the pieces and is null in plain-text mode, where pieces leave no trace.
    Scanner(unsigned char on, unsigned char on2, unsigned char off, ByteWriter& text, ByteWriter* code);

    void scan(const unsigned char* begin, const unsigned char* end);

    State state() const { return state_; }
    // Whether reading the pair back would rebuild the scanned bytes exactly.
    bool pair_rebuilds_exactly() const;

private:
    // Classes in the order in which a byte is tested.
    enum Class : std::uint8_t { other, on_char, quote, off_char, cr };

    const unsigned char* find_stop(const unsigned char* p, const unsigned char* end) const;
    void ordinary_run(const unsigned char* begin, const unsigned char* end);
    void special(unsigned char c);
    void to_code(unsigned char c)
    {
        if (code_) code_->put(c);
    }

    std::array<Class, 256> cls_{};
    // Per state: the bytes that leave the bulk path; `single_stop_` is the one such byte
    // when there is only one (then a memchr finds it).
    std::array<std::array<bool, 256>, 3> stop_{};
    std::array<int, 3> single_stop_{};
    ByteWriter& text_;
    ByteWriter* code_;
    State state_ = State::text;

    // What decides whether the pair rebuilds the source exactly.
    bool text_ends_with_cr_ = false;   // the current text run ends with a CR
    bool piece_follows_cr_ = false;    // the open piece follows a text run that ends with CR
    bool cr_before_piece_ = false;     // so does some completed piece
    bool piece_holds_cr_ = false;      // some piece holds a CR
    bool unmirrored_cr_ = false;       // a CR entered a piece without its twin in the text
    bool text_holds_marker_ = false;   // the text holds a 0x01 byte
};

} // namespace detag
