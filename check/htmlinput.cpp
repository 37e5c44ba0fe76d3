#include "check/htmlinput.h"

#include "site/paths.h"
#include "site/utf8.h"

#include <algorithm>
#include <strings.h>

namespace {

constexpr std::string_view kRootEnd = "</html";

bool ContainsNoCase(std::string_view text, std::string_view word) {
    return std::search(text.begin(), text.end(), word.begin(), word.end(),
                       [](char a, char b) { return LowerAscii(a) == b; }) != text.end();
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
        int n = Utf8SequenceAt(head, at);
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
