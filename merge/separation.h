// Separating a document in memory with the converter's scanner.
#pragma once

#include "pair_elements.h"

#include <string_view>

namespace detag::merge {

// The characters that open and close a code piece.
struct Markup {
    unsigned char on, on2, off;
};

struct Separation {
    PairBytes pair;           // the text and code files the converter would write
    bool rebuilds_exactly;    // whether that pair gives the document back byte for byte
};

Separation separate(std::string_view document, const Markup& markup);

} // namespace detag::merge
