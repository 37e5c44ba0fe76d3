#pragma once

// Character references in an attribute value, decoded as a browser's tokenizer decodes them,
// where libxml2's HTML parser knows only the names of HTML 4 and leaves the others as written:
// every name of the HTML table with ";" ("&lpar;", "&num;"), and a legacy name without ";"
// ("&amp." or "&copy" at the end) unless an ASCII letter, digit or "=" follows.

#include <string>
#include <string_view>

// `raw` as written, with its character references decoded where `refs` (by the rules for an
// attribute value where `attribute`), each CR LF and lone CR as one LF, and NUL as U+FFFD
// where `nul`; appended to `out`.
void DecodeCharacterReferences(std::string_view raw, bool refs, bool attribute, bool nul,
                               std::string& out);

// `raw` (UTF-8), an attribute value as written, with every character reference a browser
// decodes in an attribute value decoded: numeric ones, named ones with ";" and the legacy
// names without. A CR LF is one LF, as a browser reads it.
std::string DecodeAttributeValue(std::string_view raw);
