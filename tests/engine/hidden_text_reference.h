// The check for text hidden in pieces of an HTML page as it was first written: the page read
// whole into memory and tokenized from its start. The engine reads the source through fixed
// buffers instead; the tests compare the two on generated and hard pages.
#pragma once

#include "hidden_text.h"

#include <string_view>

namespace detag {

HiddenText find_hidden_text_whole(std::string_view document, std::size_t most);

} // namespace detag
