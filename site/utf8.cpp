/*
 * Checks and encodes UTF-8 one code point at a time, without shared state: the lead byte gives the
 * length and the bytes after it are tested in turn, while encoding picks the length from the
 * value.
 */
#include "site/utf8.h"

int Utf8SequenceAt(std::string_view s, size_t at) {
    unsigned char c = static_cast<unsigned char>(s[at]);
    // C0 and C1 could begin only overlong forms and F5 upward would pass U+10FFFF, so they get 0
    // like a stray continuation byte, and the loop is skipped.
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

void AppendUtf8(std::string& out, uint32_t codePoint) {
    uint32_t cp = codePoint;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+20AC becomes E2 (0xE0 | 2), 82 (0x80 | 2), AC (0x80 | 0x2C).
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}
