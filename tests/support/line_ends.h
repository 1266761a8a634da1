// Documents made with CR LF line ends from their LF form, for the tests of both forms.
#pragma once

#include <string>

namespace testing_support {

// Every LF preceded by a CR.
inline std::string to_crlf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

} // namespace testing_support
