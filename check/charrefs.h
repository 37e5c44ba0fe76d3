#pragma once

// Character references in an attribute value, decoded as a browser's tokenizer decodes them
// where libxml2's HTML parser does not: a legacy named reference without ";" ("&amp." or
// "&copy" at the end) stands for its character unless an ASCII letter, digit or "=" follows.

#include <string>
#include <string_view>

// True when `raw`, an attribute value as written, holds such a reference, or a legacy name
// with ";" that the parser's table lacks ("&AMP;"): the parser leaves both as written.
bool HasBareLegacyReference(std::string_view raw);

// `raw` (UTF-8) with every character reference a browser decodes in an attribute value
// decoded: numeric ones, named ones with ";" and the legacy names without.
std::string DecodeAttributeValue(std::string_view raw);
