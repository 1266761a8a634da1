/*
 * Converts text between UTF-8 and a document's charset through a pair of iconv descriptors, one
 * for each direction. Charset::open makes the pair and the two conversion methods feed it through
 * `convert`, while UTF-8 itself has no descriptors and passes through as it stands. Copies of a
 * Charset share the descriptors, which keep state during a conversion, so one conversion has to
 * end before the next begins on the same descriptor.
 */
#include "charset.h"

#include "detag/text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cerrno>

namespace detag::po {

namespace {

// Runs iconv over all of `in`; false at an invalid or unconvertible sequence, `in` then
// standing at it.
bool convert(iconv_t cd, std::string_view& in, std::string& out)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr); // a fresh shift state
    char buffer[4096];
    bool converted = true;
    while (!in.empty()) {
        char* from = const_cast<char*>(in.data());
        std::size_t from_left = in.size();
        char* to = buffer;
        std::size_t to_left = sizeof buffer;
        // iconv moves both pointers even when it fails, so what came out before the fault is kept
        // and `in` is cut to exactly the unread part.
        const std::size_t done = iconv(cd, &from, &from_left, &to, &to_left);
        out.append(buffer, static_cast<std::size_t>(to - buffer));
        in.remove_prefix(in.size() - from_left);
        // E2BIG only means that the 4,096 bytes are full, and the next round goes on; an
        // incomplete sequence at the end of the input counts as a fault.
        if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
            converted = false;
            break;
        }
    }
    // Back to the initial shift state (ISO-2022-JP's ESC ( B), also where the conversion
    // stopped: whatever follows, a reference or the document's own bytes, is read in it.
    char* to = buffer;
    std::size_t to_left = sizeof buffer;
    iconv(cd, nullptr, nullptr, &to, &to_left);
    out.append(buffer, static_cast<std::size_t>(to - buffer));
    return converted;
}

} // namespace

std::string normalized_charset_name(std::string_view name)
{
    std::string upper;
    for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "UTF8" || upper == "UTF-8") return "UTF-8";
    return upper;
}

Charset Charset::utf8()
{
    Charset charset;
    charset.name_ = "UTF-8";
    return charset;
}

std::optional<Charset> Charset::open(const std::string& name)
{
    if (normalized_charset_name(name) == "UTF-8") return utf8();
    iconv_t to = iconv_open("UTF-8", name.c_str());
    if (to == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // Translations are written strictly: a "//IGNORE" or "//TRANSLIT" after the name would
    // drop or change a character that the charset cannot hold, where a fault must name it.
    iconv_t from = iconv_open(name.substr(0, name.find("//")).c_str(), "UTF-8");
    // No Converter owns `to` yet, so it is closed by hand here.
    if (from == reinterpret_cast<iconv_t>(-1)) {
        iconv_close(to);
        return std::nullopt;
    }
    Charset charset;
    charset.name_ = name;
    charset.to_utf8_ = std::make_shared<Converter>(to);
    charset.from_utf8_ = std::make_shared<Converter>(from);
    return charset;
}

bool Charset::ascii_compatible() const
{
    if (is_utf8()) return true;
    // In UTF-16 each of these characters takes two bytes, so the comparison fails. A charset that
    // differs from ASCII only in characters left out here, such as the backslash, still passes.
    const std::string_view ascii = "\t\n\r !\"#&'-./0123456789:;<=>?ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
    std::string out, unencodable;
    return from_utf8(ascii, false, out, unencodable) && out == ascii;
}

WideForm wide_form(const std::string& charset, std::string_view document)
{
    const std::string name = normalized_charset_name(charset);
    const bool utf32 = name.find("32") != std::string::npos || name.find("UCS-4") != std::string::npos;
    // FF FE also opens the UTF-32LE mark FF FE 00 00, so the charset's name decides which is
    // meant. The length 4 is given because the literal holds zero bytes.
    if (utf32 && document.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4)) return {4, "UTF-32LE"};
    if (utf32 && document.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4)) return {4, "UTF-32BE"};
    if (!utf32 && document.substr(0, 2) == "\xFF\xFE") return {2, "UTF-16LE"};
    if (!utf32 && document.substr(0, 2) == "\xFE\xFF") return {2, "UTF-16BE"};
    if (name == "UTF-16" || name == "UTF-32") return {0, name + "BE"};
    return {0, charset};
}

std::optional<std::string> Charset::to_utf8(std::string_view bytes, std::size_t* bad_offset) const
{
    if (is_utf8()) return std::string(bytes);
    std::string out;
    std::string_view rest = bytes;
    if (!convert(to_utf8_->cd, rest, out)) {
        // `rest` starts at the fault: of 10 bytes with 4 unread, the offset is 6.
        if (bad_offset) *bad_offset = bytes.size() - rest.size();
        return std::nullopt;
    }
    return out;
}

bool Charset::from_utf8(std::string_view text, bool references, std::string& out, std::string& unencodable) const
{
    if (is_utf8()) {
        out += text;
        return true;
    }
    std::string_view rest = text;
    while (!convert(from_utf8_->cd, rest, out)) {
        std::size_t n = 0;
        const char32_t cp = rest.empty() ? 0 : decode_utf8(rest, 0, n);
        if (!references || n == 0) {
            unencodable = std::string(rest.substr(0, std::max<std::size_t>(n, 1)));
            return false;
        }
        // The euro sign, U+20AC, is missing from ISO-8859-1 and is written with the number 8364;
        // the loop then resumes at the character after it.
        out += "&#" + std::to_string(static_cast<std::uint32_t>(cp)) + ";";
        rest.remove_prefix(n);
    }
    return true;
}

} // namespace detag::po
