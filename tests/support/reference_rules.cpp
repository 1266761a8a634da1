/*
 * Splits a document byte by byte into text and code, and joins such a pair again. A completed
 * piece leaves a 0x01 marker in the text and a closing CR in the code, while a CR inside a piece
 * is written to both. The rebuild leans on those marks: it compares CRs with markers, then either
 * cuts the code at every CR or uses the CRs held in the text to find which one ends a piece. Both
 * ways also check the first bytes of the pieces before giving a result.
 */
#include "reference_rules.h"

#include <algorithm>
#include <cstddef>

namespace reference {

Separated separate(const std::string& doc, const detag::Markup& m, bool pair, int start_state)
{
    Separated out;
    out.state = start_state;
    bool text_ends_with_cr = false, piece_follows_cr = false, cr_before_piece = false;
    bool piece_holds_cr = false, unmirrored_cr = false, text_holds_marker = false;
    auto to_code = [&](char c) {
        if (pair) out.code += c;
        if (c == '\r') unmirrored_cr = true; // a CR that is a markup character
    };
    for (char c : doc) {
        auto u = static_cast<unsigned char>(c);
        // The order settles bytes that fit several tests: a CR set as m.off gives 3, not 4, so in
        // state 1 it ends the piece.
        int test = u == m.on || u == m.on2 ? 1 : u == 0x22 || u == 0x27 ? 2 : u == m.off ? 3 : u == 0x0D ? 4 : 5;
        if (out.state == 0) {
            if (test == 1) {
                out.state = 1;
                piece_follows_cr = text_ends_with_cr;
                to_code(c);
            } else {
                out.text += c;
                text_ends_with_cr = c == '\r';
                text_holds_marker |= c == '\x01';
            }
        } else if (test == 2) {
            // Either quote byte toggles, so a quote opened by 0x22 is also closed by 0x27. In
            // state 2 the off byte falls through to the last branch and stays code.
            out.state = out.state == 1 ? 2 : 1;
            to_code(c);
        } else if (test == 3 && out.state == 1) {
            out.state = 0;
            if (c == '\r') unmirrored_cr = true;
            cr_before_piece |= piece_follows_cr;
            // Only a piece directly after the CR counts: with < and > as markup, in "a\r<b><c>"
            // the first piece follows a CR and the second does not.
            text_ends_with_cr = false;
            if (pair) {
                out.code += c;
                out.code += '\r';
                out.text += '\x01';
            }
        } else if (test == 4) {
            piece_holds_cr = true;
            if (pair) {
                out.text += '\r';
                out.code += c;
            }
        } else {
            to_code(c);
        }
    }
    // With the same markup, "\r<b\r>" gives the text "\r\r\x01" and the code "<b\r>\r". Two CRs
    // before the marker ask for a third CR in the code, so the rebuild fails and the warning is
    // due.
    out.warns = text_holds_marker || unmirrored_cr || ((piece_holds_cr || out.state != 0) && cr_before_piece);
    return out;
}

namespace {

std::size_t count(const std::string& bytes, char c) { return static_cast<std::size_t>(std::ranges::count(bytes, c)); }

// The first bytes of the completed pieces: one byte, or IPF's ':' and '&', as a separation
// makes them; an empty piece counts for none.
struct PieceFirsts {
    std::string bytes;
    void add(const std::string& code, std::size_t from, std::size_t to)
    {
        // For an empty piece code[from] is already the closing CR, which must not enter the set.
        if (to > from && bytes.find(code[from]) == std::string::npos) bytes += code[from];
    }
    bool as_a_separation_makes() const
    {
        return bytes.size() <= 1 || bytes.find_first_not_of(":&") == std::string::npos;
    }
};

// Every CR of the code file ends a piece: the text, with the next piece at each marker.
// Refused when the completed pieces begin as no separation makes them.
std::optional<std::string> interleave(const std::string& text, const std::string& code)
{
    PieceFirsts firsts;
    std::string out;
    std::size_t next = 0;
    for (char c : text) {
        if (c != '\x01') {
            out += c;
            continue;
        }
        // The caller has matched the counts, so a CR is found for every marker and cr is never
        // npos.
        std::size_t cr = code.find('\r', next);
        out.append(code, next, cr - next);
        firsts.add(code, next, cr);
        next = cr + 1;
    }
    if (!firsts.as_a_separation_makes()) return std::nullopt;
    return out;
}

// CRs of the text are held back until the next byte shows whose they are: before a marker they are
// twins of CRs in the piece and are dropped, before another byte they are written out. The text
// "a\r\x01b" with the code "<x\ry>\r" holds one CR, so the second CR ends the piece and the result
// is "a<x\ry>b".
std::optional<std::string> interleave_with_crs(const std::string& text, const std::string& code)
{
    PieceFirsts firsts;
    std::string out;
    std::size_t next = 0;
    std::size_t held = 0; // CRs of the text since the last other byte or marker
    for (char c : text) {
        if (c == '\r') {
            ++held;
        } else if (c == '\x01') {
            std::size_t end = next;
            for (std::size_t k = 0; k <= held; ++k) {
                end = code.find('\r', end);
                if (end == std::string::npos) return std::nullopt;
                ++end;
            }
            out.append(code, next, end - 1 - next);
            firsts.add(code, next, end - 1);
            next = end;
            held = 0;
        } else {
            out.append(held, '\r');
            held = 0;
            out += c;
        }
    }
    // Code after the last marker is a cut-off piece. For the text "a\r\r" and the code "<b\r", one
    // of the two held CRs belongs to the rest, so one is written and the result is "a\r<b\r".
    const std::string rest = code.substr(next);
    const std::size_t rest_crs = count(rest, '\r');
    if (held < rest_crs || !firsts.as_a_separation_makes()) return std::nullopt;
    out.append(held - rest_crs, '\r');
    return out + rest;
}

} // namespace

std::optional<std::string> rebuild(const std::string& text, const std::string& code)
{
    // Equal counts are not enough: the text "a" with the code "<b" has no CR and no marker, but
    // interleave() would drop the cut-off piece. The test of the last byte sends it to the other
    // reader.
    if (count(code, '\r') == count(text, '\x01') && (code.empty() || code.back() == '\r'))
        return interleave(text, code);
    return interleave_with_crs(text, code);
}

} // namespace reference
