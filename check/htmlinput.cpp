#include "check/htmlinput.h"

#include <algorithm>
#include <strings.h>

namespace {

constexpr std::string_view kRootEnd = "</html";

// The length of the UTF-8 sequence at `at`: 0 when invalid, -1 when cut off by the end.
int Utf8Sequence(std::string_view s, size_t at) {
    unsigned char c = static_cast<unsigned char>(s[at]);
    int n = c < 0x80                 ? 1
            : c >= 0xC2 && c <= 0xDF ? 2
            : (c >> 4) == 0xE        ? 3
            : c >= 0xF0 && c <= 0xF4 ? 4
                                     : 0;
    for (int i = 1; i < n; ++i) {
        if (at + i >= s.size())
            return -1;
        unsigned char b = static_cast<unsigned char>(s[at + i]);
        bool ok = (b & 0xC0) == 0x80;
        if (i == 1 && c == 0xE0)
            ok = ok && b >= 0xA0; // no overlong forms
        else if (i == 1 && c == 0xED)
            ok = ok && b < 0xA0; // no surrogates
        else if (i == 1 && c == 0xF0)
            ok = ok && b >= 0x90;
        else if (i == 1 && c == 0xF4)
            ok = ok && b < 0x90; // nothing past U+10FFFF
        if (!ok)
            return 0;
    }
    return n;
}

bool ContainsNoCase(std::string_view text, std::string_view word) {
    return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b;
           }) != text.end();
}

} // namespace

bool LooksUndeclaredUtf8(std::string_view head) {
    if (head.size() >= 2 && (static_cast<unsigned char>(head[0]) >= 0xFE))
        return false; // a UTF-16 byte order mark
    if (head.substr(0, 3) == "\xEF\xBB\xBF")
        return false; // the parser reads the UTF-8 mark itself
    std::string_view start = head.substr(0, 1024);
    if (ContainsNoCase(start, "charset") || ContainsNoCase(start, "encoding="))
        return false;
    for (size_t at = 0; at < head.size();) {
        int n = Utf8Sequence(head, at);
        if (n < 0)
            break; // cut off at the end of what was read so far
        if (n == 0)
            return false;
        at += size_t(n);
    }
    return true;
}

std::string RootEndFilter::Pass(std::string_view piece) {
    std::string text = std::move(m_held);
    text.append(piece);
    for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
        size_t left = text.size() - at;
        if (left < kRootEnd.size()) {
            if (strncasecmp(text.data() + at, kRootEnd.data(), left) != 0)
                continue; // a later "<" may still begin the tag
            m_held = text.substr(at);
            text.resize(at);
            break;
        }
        if (strncasecmp(text.data() + at, kRootEnd.data(), kRootEnd.size()) == 0)
            text[at + kRootEnd.size() - 1] = 'x';
    }
    return text;
}
