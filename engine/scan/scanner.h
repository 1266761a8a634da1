// The separation's byte scanner: tells code pieces from text and sends each byte where it
// belongs. It reads 64 bytes at a time as bit masks of the byte classes: in text the next
// on-character ends the run; inside a piece the quotes decide, all at once, which
// off-character closes it. The plain level sends the runs between those points on whole;
// a vector level (engine_settings.h) gathers each block's output bytes with its kernels.
#pragma once

#include "block_walk.h"
#include "byte_io.h"
#include "scan_facts.h"
#include "scan_kernels.h"

#include <array>
#include <cstdint>
#include <vector>

namespace detag {

class Scanner {
public:
    using State = ScanState;

    // `text` receives the readable text (the text file, or the plain-text file); `code`
    // receives the pieces and is null in plain-text mode, where pieces leave no trace.
    // Without `from` the scan starts a document; with it, a range of one that begins in
    // state `from` at `offset` in the document, whose facts stay open until joined to those
    // before (ScanFacts::then).
    Scanner(const ScanChars& chars, ByteWriter& text, ByteWriter* code);
    Scanner(const ScanChars& chars, ByteWriter& text, ByteWriter* code, State from, std::int64_t offset);

    void scan(const unsigned char* begin, const unsigned char* end);

    // From now on, records where each piece begins and where it ends (pointers into the
    // scanned bytes, in turn) in `bounds`, for a document separated in memory. The scan
    // then takes the plain path, whose walk sees every boundary.
    void record_pieces(std::vector<const unsigned char*>* bounds) { bounds_ = bounds; }

    // From now on, lists where the pieces that pass a quoted off-character begin
    // (ScanFacts::flagged), for HTML's check of the text they hide; otherwise only their
    // presence is noted.
    void list_flagged_pieces() { list_flagged_ = true; }

    State state() const { return state_; }
    const ScanFacts& facts() const { return facts_; }
    // Completed pieces so far: the markers of the text file.
    std::int64_t pieces() const { return facts_.pieces; }
    // For a scan of a whole document: whether reading the pair back would rebuild it exactly.
    bool pair_rebuilds_exactly() const { return facts_.pair_rebuilds_exactly(state_ == State::text); }

    // The state after [p, p+n) for each start state, indexed by State, at the level of
    // the engine settings.
    static void end_states(const unsigned char* p, std::size_t n, const ScanChars& chars, State ends[3]);

private:
    // Classes in the order in which a byte is tested.
    enum Class : std::uint8_t { other, on_char, quote, off_char, cr };

    static BlockMasks classify(const unsigned char* p, unsigned n, const ScanChars& chars);
    void scan_runs(const unsigned char* p, const unsigned char* end);
    void scan_blocks(const unsigned char* p, const unsigned char* end);
    // Walks one block; `pending` is where the current state's run of bytes, not yet sent
    // to its output, begins.
    // `offset`: the block's offset in the document.
    void walk(const unsigned char* base, const BlockMasks& m, unsigned n, std::int64_t offset,
              const unsigned char*& pending);
    void send_text(const unsigned char* begin, const unsigned char* end);
    void send_code(const unsigned char* begin, const unsigned char* end)
    {
        if (code_ && end > begin) code_->put(begin, static_cast<std::size_t>(end - begin));
    }

    ScanChars chars_;
    const ScanKernels* kernels_; // null at the plain level
    ByteWriter& text_;
    ByteWriter* code_;
    State state_;
    std::int64_t offset_; // where the next byte scanned lies in the document
    ScanFacts facts_;
    std::vector<const unsigned char*>* bounds_ = nullptr;
    bool list_flagged_ = false;
};

} // namespace detag
