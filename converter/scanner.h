// The separation's byte scanner: tells code pieces from text and sends each byte where it
// belongs. It reads 64 bytes at a time as bit masks of the byte classes: in text the next
// on-character ends the run; inside a piece the quotes decide, all at once, which
// off-character closes it. Runs between those points are sent on whole.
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
    // Completed pieces so far: the markers of the text file.
    std::int64_t pieces() const { return pieces_; }
    // Whether reading the pair back would rebuild the scanned bytes exactly.
    bool pair_rebuilds_exactly() const;

private:
    // Classes in the order in which a byte is tested.
    enum Class : std::uint8_t { other, on_char, quote, off_char, cr };

    // Bit i of each mask stands for byte i of a block of up to 64 bytes.
    struct Masks {
        std::uint64_t on = 0, quote = 0, off = 0, cr = 0; // the classes
        std::uint64_t any_cr = 0;                         // every CR byte, whatever its class
    };
    Masks classify(const unsigned char* p, unsigned n) const;
    // Walks one block; `pending` is where the current state's run of bytes, not yet sent
    // to its output, begins.
    void walk(const unsigned char* base, const Masks& m, unsigned n, const unsigned char*& pending);
    void send_text(const unsigned char* begin, const unsigned char* end);
    void send_code(const unsigned char* begin, const unsigned char* end)
    {
        if (code_ && end > begin) code_->put(begin, static_cast<std::size_t>(end - begin));
    }

    std::array<Class, 256> cls_{};
    unsigned char on_, on2_, off_;
    ByteWriter& text_;
    ByteWriter* code_;
    State state_ = State::text;
    std::int64_t pieces_ = 0;

    // What decides whether the pair rebuilds the source exactly.
    bool text_ends_with_cr_ = false;   // the current text run ends with a CR
    bool piece_follows_cr_ = false;    // the open piece follows a text run that ends with CR
    bool cr_before_piece_ = false;     // so does some completed piece
    bool piece_holds_cr_ = false;      // some piece holds a CR
    bool unmirrored_cr_ = false;       // a CR entered a piece without its twin in the text
    bool text_holds_marker_ = false;   // the text holds a 0x01 byte
};

} // namespace detag
