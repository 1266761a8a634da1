// The separation's byte scanner: tells code pieces from text and sends each byte where it
// belongs. Runs of bytes that change nothing are found and copied in bulk; only the bytes
// that matter in the current state go through the classification one by one.
#pragma once

#include "byte_io.h"
#include "byte_search.h"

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

    // A byte of the watched set at `at`; `pending` is where the current state's run of
    // bytes, not yet sent to its output, begins.
    void watched(const unsigned char* at, const unsigned char*& pending);
    void send_text(const unsigned char* begin, const unsigned char* end);
    void send_code(const unsigned char* begin, const unsigned char* end)
    {
        if (code_ && end > begin) code_->put(begin, static_cast<std::size_t>(end - begin));
    }

    std::array<Class, 256> cls_{};
    // Every byte that matters in some state; the others always stay in the run they are in.
    ByteSet watched_;
    ByteSet marker_{0x01};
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
