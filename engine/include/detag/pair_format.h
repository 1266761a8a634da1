// The bytes that give a code/text pair its structure: the one copy for the whole tree.
#pragma once

namespace detag {

inline constexpr unsigned char eol_char = 0x0D;      // ends a piece in the code file
inline constexpr unsigned char fake_eol_char = 0x01; // marks a piece's place in the text file

} // namespace detag
