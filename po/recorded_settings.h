// Build and update read a document as extract read it: with the markup, the charset and
// the elements left out that the PO header records (X-Detag-Markup, X-Detag-Charset,
// X-Detag-Skip), unless the command line names them, and then they must be the same.
#pragma once

#include "command_line.h"
#include "document.h"

#include <string>
#include <vector>

namespace detag::po {

// Fills in the request's markup, charset and skipped elements from the PO header where the command line named
// none; false, with the reasons in `errors`, when they cannot be had or disagree.
bool take_recorded_settings(const std::string& header, Request& request, std::vector<std::string>& errors);

// Whether the document was read in the charset the header records; the reason in `errors`
// when not. A document of ASCII alone reads the same in any of them.
bool charset_fits_record(const std::string& header, const Document& document, const std::string& po_name,
                         std::vector<std::string>& errors);

} // namespace detag::po
