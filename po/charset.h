// The charset of a document. PO files are UTF-8; a document in another charset is read
// and written through iconv, and its untranslated bytes are never converted at all.
#pragma once

#include <iconv.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace detag::po {

class Charset {
public:
    // The charset iconv knows by `name`; nothing when it knows none by that name.
    static std::optional<Charset> open(const std::string& name);
    static Charset utf8();

    const std::string& name() const { return name_; }
    bool is_utf8() const { return !to_utf8_; }
    // Whether ASCII text is the same bytes in this charset (it is not in UTF-16 or UTF-32):
    // only then can markup be read in the document's own bytes.
    bool ascii_compatible() const;

    // Bytes of this charset as UTF-8; nothing when they are not of this charset (the
    // offset of the first byte that is not in `bad_offset`).
    std::optional<std::string> to_utf8(std::string_view bytes, std::size_t* bad_offset = nullptr) const;
    // UTF-8 text in this charset. A character the charset cannot hold becomes a numeric
    // character reference (&#8364;) with `references`, and is otherwise returned in
    // `unencodable` with false.
    bool from_utf8(std::string_view text, bool references, std::string& out, std::string& unencodable) const;

private:
    struct Converter {
        explicit Converter(iconv_t descriptor) : cd(descriptor) {}
        ~Converter() { iconv_close(cd); }
        Converter(const Converter&) = delete;
        Converter& operator=(const Converter&) = delete;
        iconv_t cd;
    };
    std::string name_;
    std::shared_ptr<Converter> to_utf8_, from_utf8_;
};

// A document in a charset that is not ASCII-compatible is read in UTF-8 and written back in
// its charset: the length of its byte order mark, kept as it stands, and the charset of the
// bytes after it, in the byte order that the mark gives (UTF-16 without a mark: big-endian).
struct WideForm {
    std::size_t mark_length = 0;
    std::string charset;
};
WideForm wide_form(const std::string& charset, std::string_view document);

// "UTF-8" whatever the spelling, for comparing names.
std::string normalized_charset_name(std::string_view name);

} // namespace detag::po
