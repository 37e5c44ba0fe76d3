/*
 * Turns a page's stored bytes into the text the tokenizer reads, and leads places in that text
 * back to the stored bytes. The PageBytes constructor settles the encoding once: a byte order mark
 * decides first, then a declaration, then whether the first bytes are valid UTF-8. UTF-16 is
 * decoded at once, while Latin-1 text stays as stored and is converted only by Utf8(). Place
 * counts lines onward from its last answer, so it changes the object even though it only answers a
 * question.
 */
#include "check/pagebytes.h"

#include "site/paths.h"
#include "site/utf8.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Only `text` is lowered, so `word` must be given in lower case.
size_t FindNoCase(std::string_view text, std::string_view word) {
    auto it = std::search(text.begin(), text.end(), word.begin(), word.end(),
                          [](char a, char b) { return LowerAscii(a) == b; });
    return it == text.end() ? std::string_view::npos : size_t(it - text.begin());
}

// The encoding the page's first 1024 bytes declare (charset= or encoding=), in lower case;
// empty when none.
std::string Declared(std::string_view head) {
    head = head.substr(0, 1024);
    // Only the first place of each word is looked at, "charset" before "encoding". For
    // charset="UTF-8" the equals sign and the quote are skipped and "utf-8" is returned; a word
    // with no name after it falls through to the next.
    for (std::string_view word : {"charset", "encoding"}) {
        size_t at = FindNoCase(head, word);
        if (at == std::string_view::npos)
            continue;
        at += word.size();
        while (at < head.size() && (head[at] == ' ' || head[at] == '='))
            ++at;
        while (at < head.size() && (head[at] == '"' || head[at] == '\''))
            ++at;
        size_t end = at;
        while (end < head.size() && (std::isalnum(static_cast<unsigned char>(head[end])) ||
                                     head[end] == '-' || head[end] == '_'))
            ++end;
        std::string name(head.substr(at, end - at));
        ToLowerAscii(name);
        if (!name.empty())
            return name;
    }
    return {};
}

} // namespace

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    // A two-byte unit gives at most three bytes of UTF-8, and a four-byte pair gives four, hence
    // half as much again.
    out.reserve(bytes.size() + bytes.size() / 2);
    char32_t high = 0;
    for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
        auto b0 = static_cast<unsigned char>(bytes[at]),
             b1 = static_cast<unsigned char>(bytes[at + 1]);
        char32_t u = bigEndian ? char32_t(b0 << 8 | b1) : char32_t(b1 << 8 | b0);
        // `high` holds a high surrogate until the next unit is seen. D83D then DE00 gives 0x10000
        // + 0xF400 + 0x200 = U+1F600.
        if (high && u >= 0xDC00 && u <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00));
            high = 0;
            continue;
        }
        // The waiting surrogate found no partner: it becomes U+FFFD, and the current unit is still
        // handled on its own below.
        if (high)
            AppendUtf8(out, 0xFFFD);
        high = u >= 0xD800 && u <= 0xDBFF ? u : 0;
        if (!high)
            AppendUtf8(out, u >= 0xDC00 && u <= 0xDFFF ? 0xFFFD : u);
    }
    if (high)
        AppendUtf8(out, 0xFFFD);
    if (bytes.size() % 2)
        AppendUtf8(out, 0xFFFD);
    return out;
}

// `out` is cleared first, so `text` must not be a view into it. On false it holds what was
// converted before the bad sequence; no byte order mark is written.
bool Utf8ToUtf16(std::string_view text, bool bigEndian, std::string& out) {
    out.clear();
    out.reserve(Utf16Bytes(text));
    auto unit = [&](uint32_t u) {
        char hi = char(u >> 8), lo = char(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    for (size_t at = 0; at < text.size();) {
        int n = Utf8SequenceAt(text, at);
        if (n <= 0)
            return false;
        auto b = [&](size_t i) { return uint32_t(static_cast<unsigned char>(text[at + i])); };
        uint32_t c = n == 1   ? b(0)
                     : n == 2 ? (b(0) & 0x1F) << 6 | (b(1) & 0x3F)
                     : n == 3 ? (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F)
                              : (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 |
                                    (b(3) & 0x3F);
        // The reverse of the pairing in Utf16ToUtf8: U+1F600 less 0x10000 is 0xF600, whose upper
        // bits give D83D and whose lower ten give DE00.
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
        at += size_t(n);
    }
    return true;
}

// False does not mean the bytes are no UTF-8: a page with a byte order mark or a declaration gives
// false too, and the caller must look further. An empty `head` gives true.
bool LooksUndeclaredUtf8(std::string_view head) {
    if (head.size() >= 2 && (static_cast<unsigned char>(head[0]) >= 0xFE))
        return false; // a UTF-16 byte order mark
    if (head.substr(0, 3) == "\xEF\xBB\xBF")
        return false; // a UTF-8 mark declares it
    std::string_view start = head.substr(0, 1024);
    if (FindNoCase(start, "charset") != std::string_view::npos ||
        FindNoCase(start, "encoding=") != std::string_view::npos)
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

std::string Latin1ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += char(c);
        } else {
            // The byte's top two bits go into the first byte and the other six into the second: E9
            // becomes C3 A9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Counts from lead bytes alone, so `text` should be valid UTF-8: characters of one, two and four
// bytes take 2 + 2 + 4 = 8.
size_t Utf16Bytes(std::string_view text) {
    size_t n = 0;
    for (char ch : text) {
        auto b = static_cast<unsigned char>(ch);
        n += (b & 0xC0) != 0x80 ? 2 : 0; // each character's first byte
        n += b >= 0xF0 ? 2 : 0;          // a surrogate pair
    }
    return n;
}

// Except for a UTF-16 page, m_text is a view of `stored`, which must outlive this object. For
// UTF-16 it views m_decoded, so a copied object would point into the other's string.
PageBytes::PageBytes(std::string_view stored) : m_text(stored) {
    if (stored.size() >= 2 && ((stored[0] == '\xFF' && stored[1] == '\xFE') ||
                               (stored[0] == '\xFE' && stored[1] == '\xFF'))) {
        m_utf16 = true;
        m_bigEndian = stored[0] == '\xFE';
        m_skip = 2;
        m_decoded = Utf16ToUtf8(stored.substr(2), m_bigEndian);
        m_text = m_decoded;
    } else if (stored.substr(0, 3) == "\xEF\xBB\xBF") {
        m_skip = 3;
        m_text = stored.substr(3);
    } else if (!LooksUndeclaredUtf8(stored.substr(0, 4096))) {
        // Declared, or bytes that are no UTF-8: Latin-1 unless the page says UTF-8.
        std::string declared = Declared(stored);
        // With no name found this is true as well, which is how undeclared bytes that are not
        // valid UTF-8 become Latin-1.
        m_latin1 = declared != "utf-8" && declared != "utf8";
    }
    m_stored = m_skip;
}

// The first LF or CR in [from, to), or `to`.
size_t PageBytes::NextLineEnd(size_t from, size_t to) {
    // The next CR is searched for in the whole rest of the text and remembered, so a page without
    // any CR is scanned for it just once. The memory holds only while `from` moves forward; Place
    // drops it when it starts over.
    if (!m_crKnown || m_nextCr < from) {
        m_crKnown = true;
        const void* cr = std::memchr(m_text.data() + from, '\r', m_text.size() - from);
        m_nextCr = cr ? size_t(static_cast<const char*>(cr) - m_text.data()) : m_text.size();
    }
    size_t end = std::min(to, m_nextCr);
    const void* lf = std::memchr(m_text.data() + from, '\n', end - from);
    return lf ? size_t(static_cast<const char*>(lf) - m_text.data()) : end;
}

TextPlace PageBytes::Place(size_t offset) {
    offset = std::min(offset, m_text.size());
    if (offset < m_at && offset >= m_lineStart)
        m_at = offset; // on the line last counted: nothing to count again
    // An offset before the current line has no known line start, so counting begins again at the
    // top, with m_stored back at the first byte after the mark.
    if (offset < m_at) {
        m_at = m_lineStart = 0;
        m_stored = m_skip;
        m_crKnown = false;
        m_line = 1;
    }
    for (size_t i = m_at; i < offset; ++i) {
        i = NextLineEnd(i, offset);
        if (i >= offset)
            break;
        // `i` stays on the CR and the loop's step moves to the LF, so the pair counts as one line
        // end. A CR that is the last byte of the text ends a line by itself.
        if (m_text[i] == '\r' && i + 1 < m_text.size() && m_text[i + 1] == '\n')
            continue; // the LF ends the line
        ++m_line;
        if (m_utf16)
            m_stored += Utf16Bytes(m_text.substr(m_lineStart, i + 1 - m_lineStart));
        m_lineStart = i + 1;
    }
    m_at = offset;
    TextPlace p;
    p.line = m_line;
    size_t first = m_line == 1 ? m_skip : 0;
    if (m_utf16) {
        size_t inLine = Utf16Bytes(m_text.substr(m_lineStart, offset - m_lineStart));
        p.column = int(first + inLine + 1);
        p.stored = m_stored + inLine;
    } else {
        p.column = int(first + offset - m_lineStart + 1);
        p.stored = m_skip + offset;
    }
    return p;
}
