#include "check/charrefs.h"

#include "site/utf8.h"

#include <libxml/HTMLparser.h>

#include <cstdint>

namespace {

// The names a browser decodes without a ";" (every one of them also with it).
constexpr const char* kLegacy[] = {
    "AElig",  "AMP",    "Aacute", "Acirc",  "Agrave", "Aring",  "Atilde", "Auml",   "COPY",
    "Ccedil", "ETH",    "Eacute", "Ecirc",  "Egrave", "Euml",   "GT",     "Iacute", "Icirc",
    "Igrave", "Iuml",   "LT",     "Ntilde", "Oacute", "Ocirc",  "Ograve", "Oslash", "Otilde",
    "Ouml",   "QUOT",   "REG",    "THORN",  "Uacute", "Ucirc",  "Ugrave", "Uuml",   "Yacute",
    "aacute", "acirc",  "acute",  "aelig",  "agrave", "amp",    "aring",  "atilde", "auml",
    "brvbar", "ccedil", "cedil",  "cent",   "copy",   "curren", "deg",    "divide", "eacute",
    "ecirc",  "egrave", "eth",    "euml",   "frac12", "frac14", "frac34", "gt",     "iacute",
    "icirc",  "iexcl",  "igrave", "iquest", "iuml",   "laquo",  "lt",     "macr",   "micro",
    "middot", "nbsp",   "not",    "ntilde", "oacute", "ocirc",  "ograve", "ordf",   "ordm",
    "oslash", "otilde", "ouml",   "para",   "plusmn", "pound",  "quot",   "raquo",  "reg",
    "sect",   "shy",    "sup1",   "sup2",   "sup3",   "szlig",  "thorn",  "times",  "uacute",
    "ucirc",  "ugrave", "uml",    "uuml",   "yacute", "yen",    "yuml"};

bool IsAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The length of the longest legacy name that `s` begins with, or 0.
size_t LegacyPrefix(std::string_view s) {
    size_t best = 0;
    for (std::string_view name : kLegacy)
        if (name.size() > best && s.substr(0, name.size()) == name)
            best = name.size();
    return best;
}

// The character of a legacy name; the upper-case spellings stand for their lower-case ones.
unsigned LegacyValue(std::string_view name) {
    std::string key(name);
    if (key == "AMP" || key == "COPY" || key == "GT" || key == "LT" || key == "QUOT" ||
        key == "REG")
        for (char& c : key)
            c = char(c - 'A' + 'a');
    const htmlEntityDesc* e = htmlEntityLookup(reinterpret_cast<const xmlChar*>(key.c_str()));
    return e ? e->value : 0xFFFD;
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

// "&name;" or a legacy "&name" at `at`; false when it is text.
bool Named(std::string_view s, size_t& at, std::string& out) {
    size_t b = at + 1, e = b;
    while (e < s.size() && IsAlnum(s[e]))
        ++e;
    if (e < s.size() && s[e] == ';' && e > b) {
        std::string name(s.substr(b, e - b));
        if (const htmlEntityDesc* d =
                htmlEntityLookup(reinterpret_cast<const xmlChar*>(name.c_str()))) {
            AppendUtf8(out, d->value);
            at = e + 1;
            return true;
        }
    }
    size_t n = LegacyPrefix(s.substr(b));
    if (n == 0)
        return false;
    size_t next = b + n;
    if (next < s.size() && (IsAlnum(s[next]) || s[next] == '='))
        return false; // left as written, for historical reasons
    AppendUtf8(out, LegacyValue(s.substr(b, n)));
    at = next < s.size() && s[next] == ';' ? next + 1 : next;
    return true;
}

} // namespace

bool HasBareLegacyReference(std::string_view raw) {
    for (size_t at = raw.find('&'); at != std::string_view::npos; at = raw.find('&', at + 1)) {
        size_t n = LegacyPrefix(raw.substr(at + 1));
        size_t next = at + 1 + n;
        if (n == 0)
            continue;
        if (next >= raw.size() || (raw[next] != ';' && raw[next] != '=' && !IsAlnum(raw[next])))
            return true;
        // "&AMP;": a name the parser's table does not know
        std::string name(raw.substr(at + 1, n));
        if (raw[next] == ';' && !htmlEntityLookup(reinterpret_cast<const xmlChar*>(name.c_str())))
            return true;
    }
    return false;
}

std::string DecodeAttributeValue(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (size_t at = 0; at < raw.size();) {
        if (raw[at] == '&' && (at + 1 < raw.size() && raw[at + 1] == '#' ? Numeric(raw, at, out)
                                                                         : Named(raw, at, out)))
            continue;
        out += raw[at++];
    }
    return out;
}
