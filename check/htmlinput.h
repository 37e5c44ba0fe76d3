#pragma once

// What a page's bytes need before libxml2's HTML parser reads them as a browser would.

#include <string>
#include <string_view>

// A page that declares no encoding (no byte order mark, no charset or encoding= in its first
// 1024 bytes) is UTF-8 when its first bytes are valid UTF-8, as browsers guess; otherwise the
// parser's own rules apply (the declaration, else Latin-1).
bool LooksUndeclaredUtf8(std::string_view head);

// libxml2 stops at the end tag of the root element, where a browser reads on and takes what
// follows into the body. The filter renames every "</html" to the unknown "</htmx": the same
// length, so lines and offsets do not move. A tail that may begin such a tag is held back
// until the next piece, or the end.
class RootEndFilter {
public:
    std::string Pass(std::string_view piece);
    std::string Rest() { return std::move(m_held); }

private:
    std::string m_held;
};
