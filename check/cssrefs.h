#pragma once

// The references of CSS as a browser's tokenizer finds them: url() tokens, the string of
// url("..."), every string of image-set(), and the string or url() after @import; nothing
// inside comments or other strings. Escapes are decoded. The text is read once, front to
// back, and never copied whole, so a sheet of any size costs only its references.

#include "check/pagerefs.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct CssRef {
    std::string text;
    size_t offset; // of the token that holds it
    int line;      // 1-based; a line ends at LF, CR LF or a lone CR
    int column;    // 1-based, in bytes
};

// Where more CSS comes from: fills up to `size` bytes of `buf` and returns how many, 0 at
// the end.
using CssSource = std::function<size_t(char* buf, size_t size)>;

// `imports`: @import is read (style sheets and style elements, not style attributes).
std::vector<CssRef> CssRefs(std::string_view css, bool imports = true);
std::vector<CssRef> CssRefsFrom(const CssSource& source, bool imports = true);

// The references of a style attribute.
std::vector<std::string> CssUrls(std::string_view css);

// The value inside the CSS token at `at` of `s`: a string, or url( with or without quotes.
void CssValueRange(std::string_view s, size_t at, size_t& begin, size_t& end);

// The references of a style sheet or style element, with their lines and where each stands.
PageRefs CollectCssRefs(std::string_view css);
