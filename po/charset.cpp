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
    while (!in.empty()) {
        char* from = const_cast<char*>(in.data());
        std::size_t from_left = in.size();
        char* to = buffer;
        std::size_t to_left = sizeof buffer;
        const std::size_t done = iconv(cd, &from, &from_left, &to, &to_left);
        out.append(buffer, static_cast<std::size_t>(to - buffer));
        in.remove_prefix(in.size() - from_left);
        if (done == static_cast<std::size_t>(-1) && errno != E2BIG) return false;
    }
    char* to = buffer;
    std::size_t to_left = sizeof buffer;
    iconv(cd, nullptr, nullptr, &to, &to_left);
    out.append(buffer, static_cast<std::size_t>(to - buffer));
    return true;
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

bool Charset::same_as(const std::string& other) const
{
    return normalized_charset_name(name_) == normalized_charset_name(other);
}

std::optional<std::string> Charset::to_utf8(std::string_view bytes, std::size_t* bad_offset) const
{
    if (is_utf8()) return std::string(bytes);
    std::string out;
    std::string_view rest = bytes;
    if (!convert(to_utf8_->cd, rest, out)) {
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
        out += "&#" + std::to_string(static_cast<std::uint32_t>(cp)) + ";";
        rest.remove_prefix(n);
    }
    return true;
}

} // namespace detag::po
