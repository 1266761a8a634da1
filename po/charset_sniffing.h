// The charset of an HTML document as a browser finds it in the document itself: a byte order
// mark, else a <meta> declaration in its first 1,024 bytes, found by the HTML standard's
// prescan of the byte stream.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace detag::po {

struct SniffedCharset {
    std::string name;  // as iconv opens it: "UTF-8", "UTF-16LE", or the label as the page writes it
    std::string where; // for messages: "its byte order mark", "its declaration"
};

// The charset a byte order mark names; nothing without one.
std::optional<SniffedCharset> charset_of_byte_order_mark(std::string_view document);

// The charset that the first <meta charset> or <meta http-equiv="Content-Type"> declaration
// within the first 1,024 bytes names, skipping labels that `known` rejects; a declared UTF-16
// means UTF-8 (the bytes were read as ASCII to find it) and x-user-defined windows-1252.
std::optional<SniffedCharset> declared_charset(std::string_view document, bool (*known)(const std::string& label));

} // namespace detag::po
