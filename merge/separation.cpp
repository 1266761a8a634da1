/*
 * Runs the scanner over a document held in memory, with its two writers attached to the strings of
 * the returned pair.
 */
#include "separation.h"

#include "byte_io.h"
#include "scanner.h"

namespace detag::merge {

Separation separate(std::string_view document, const Markup& markup)
{
    Separation result;
    ByteWriter text, code;
    text.attach(result.pair.text);
    code.attach(result.pair.code);
    Scanner scanner(ScanChars{markup.on, markup.on2, markup.off}, text, &code);
    const auto* begin = reinterpret_cast<const unsigned char*>(document.data());
    scanner.scan(begin, begin + document.size());
    // Both writers are flushed before the result is returned, so that no bytes they still hold are
    // missing from the pair.
    text.flush();
    code.flush();
    result.rebuilds_exactly = scanner.pair_rebuilds_exactly();
    return result;
}

} // namespace detag::merge
