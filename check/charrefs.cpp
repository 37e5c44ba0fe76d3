#include "check/charrefs.h"

#include "check/namedrefs.h"
#include "site/utf8.h"

#include <algorithm>
#include <cstdint>

namespace {

bool IsAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Code points 0x80 to 0x9F named by a numeric reference stand for Windows-1252's characters.
constexpr uint16_t kC1[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                              0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                              0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                              0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// "&#...": the reference at `at` (its "&"); false when no digit follows, and it is text.
bool Numeric(std::string_view s, size_t& at, std::string& out) {
    size_t i = at + 2;
    bool hex = i < s.size() && (s[i] == 'x' || s[i] == 'X');
    i += hex;
    size_t digits = i;
    uint32_t cp = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        int d = c >= '0' && c <= '9'          ? c - '0'
                : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                              : -1;
        if (d < 0)
            break;
        if (cp <= 0x10FFFF)
            cp = cp * (hex ? 16 : 10) + uint32_t(d);
    }
    if (i == digits)
        return false;
    if (i < s.size() && s[i] == ';')
        ++i;
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    else if (cp >= 0x80 && cp <= 0x9F)
        cp = kC1[cp - 0x80];
    AppendUtf8(out, cp);
    at = i;
    return true;
}

void Append(std::string& out, const NamedReference& r) {
    AppendUtf8(out, r.first);
    if (r.second)
        AppendUtf8(out, r.second);
}

// "&name;" or a legacy "&name" at `at`; false when it is text. The longest name that matches
// counts: "&notin;" is one, "&notit;" holds the legacy "&not". In an attribute a legacy name
// followed by a letter, digit or "=" is text.
bool Named(std::string_view s, size_t& at, std::string& out, bool attribute) {
    size_t b = at + 1, e = b;
    while (e < s.size() && IsAlnum(s[e]))
        ++e;
    if (e == b)
        return false;
    if (e < s.size() && s[e] == ';') {
        if (const NamedReference* r = FindNamedReference(s.substr(b, e - b))) {
            Append(out, *r);
            at = e + 1;
            return true;
        }
    }
    for (size_t n = std::min(e - b, kLongestLegacyName); n > 1; --n) {
        const NamedReference* r = FindNamedReference(s.substr(b, n));
        if (!r || !r->legacy)
            continue;
        size_t next = b + n;
        if (attribute && next < s.size() && (IsAlnum(s[next]) || s[next] == '='))
            return false; // left as written, for historical reasons
        Append(out, *r);
        at = next < s.size() && s[next] == ';' ? next + 1 : next;
        return true;
    }
    return false;
}

} // namespace

void DecodeCharacterReferences(std::string_view raw, bool refs, bool attribute, bool nul,
                               std::string& out) {
    out.reserve(out.size() + raw.size());
    for (size_t at = 0; at < raw.size();) {
        // The run of bytes that stay as they are.
        size_t plain = at;
        while (plain < raw.size() && raw[plain] != '&' && raw[plain] != '\r' && raw[plain] != '\0')
            ++plain;
        out.append(raw.data() + at, plain - at);
        at = plain;
        if (at >= raw.size())
            break;
        char c = raw[at];
        if (c == '&') {
            if (refs &&
                (at + 1 < raw.size() && raw[at + 1] == '#' ? Numeric(raw, at, out)
                                                           : Named(raw, at, out, attribute)))
                continue;
            out += '&';
        } else if (c == '\r') {
            out += '\n'; // CR LF and a lone CR are one LF
            if (at + 1 < raw.size() && raw[at + 1] == '\n')
                ++at;
        } else if (nul) {
            out += "\xEF\xBF\xBD";
        } else {
            out += '\0';
        }
        ++at;
    }
}

std::string DecodeAttributeValue(std::string_view raw) {
    std::string out;
    DecodeCharacterReferences(raw, true, true, true, out);
    return out;
}
