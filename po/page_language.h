// The language a translated HTML page says it is in: the lang (and xml:lang) and dir of its
// <html> tag, from the PO header's Language.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace detag::po {

// gettext's name of a language (de, pt_BR, sr@latin, zh_Hans, de_DE.UTF-8) as a BCP 47 tag
// (de, pt-BR, sr-Latn, zh-Hans, de-DE): the codeset dropped, the modifiers that name a script
// or a variant kept (@latin, @cyrillic, @devanagari, @arabic, @valencia), others dropped;
// nothing when it is no such name (C, English, de_x_y).
std::optional<std::string> language_tag(std::string_view gettext_language);

// Whether a language tag's language is written right to left: by its script where the tag
// names one (ku-Arab, sd-Deva), else by its language (ar, fa, he, ...).
bool is_right_to_left(std::string_view tag);

// The page with its <html> tag saying `tag`: lang set or added, xml:lang set where the tag
// has it, dir="rtl" set or added for a right-to-left language and an rtl turned to ltr for
// another. Every other byte of the page stays; a page with no <html> tag before its <body>
// (a part of a page, for one) is left as it is. `tag` is letters, digits and '-', which need no escaping in a value.
std::string with_page_language(std::string page, const std::string& tag);

// The same for the head of a page written as it is made: true once `head` holds the page's
// first <html> or <body> start tag whole, whose place a browser's tokenizer finds as it finds
// it in the whole page (the rest cannot change it), with the lang set in it; false, and
// `head` as it was, before then.
bool with_page_language_in_head(std::string& head, const std::string& tag);

} // namespace detag::po
