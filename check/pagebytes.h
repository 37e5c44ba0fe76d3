#pragma once

// A page's stored bytes as the page reader reads them: the text the tokenizer is given (the
// stored bytes themselves after a UTF-8 byte order mark; a UTF-16 page decoded to UTF-8), the
// encoding its values are in (UTF-8, else Latin-1, as the page declares or its bytes show),
// and, for a place in that text, its line, its column and its offset in the stored bytes.

#include <cstddef>
#include <string>
#include <string_view>

// A page that declares no encoding (no byte order mark, no charset or encoding= in its first
// 1024 bytes) is UTF-8 when its first bytes are valid UTF-8, as browsers guess.
bool LooksUndeclaredUtf8(std::string_view head);

// Latin-1 bytes as UTF-8.
std::string Latin1ToUtf8(std::string_view text);

// The bytes that UTF-8 `text` takes in UTF-16: two for each code unit.
size_t Utf16Bytes(std::string_view text);

// UTF-16 bytes of either order as UTF-8; a lone surrogate or an odd last byte becomes U+FFFD,
// as a browser decodes it.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian);
// UTF-8 `text` as UTF-16 bytes of the given order; false when `text` is no valid UTF-8.
bool Utf8ToUtf16(std::string_view text, bool bigEndian, std::string& out);

struct TextPlace {
    int line = 1;      // a line ends at LF, CR LF or a lone CR
    int column = 1;    // 1-based, in the stored bytes of the line
    size_t stored = 0; // the offset in the stored bytes
};

class PageBytes {
public:
    explicit PageBytes(std::string_view stored);
    PageBytes(const PageBytes&) = delete;
    PageBytes& operator=(const PageBytes&) = delete;

    std::string_view Text() const { return m_text; }
    bool Latin1() const { return m_latin1; }
    bool Utf16() const { return m_utf16; }
    bool BigEndian() const { return m_bigEndian; }
    // `s`, a part of the text, in UTF-8.
    std::string Utf8(std::string_view s) const {
        return m_latin1 ? Latin1ToUtf8(s) : std::string(s);
    }

    // Where `offset` of the text stands; quickest for offsets in increasing order.
    TextPlace Place(size_t offset);

private:
    size_t NextLineEnd(size_t from, size_t to);

    std::string m_decoded; // a UTF-16 page's text
    std::string_view m_text;
    size_t m_skip = 0; // the stored bytes before the text: a byte order mark
    bool m_latin1 = false, m_utf16 = false, m_bigEndian = false;
    // The place last asked for, from which the next is counted.
    size_t m_at = 0, m_lineStart = 0, m_stored = 0;
    int m_line = 1;
    // The next CR at or after the place last counted from; the end when none.
    size_t m_nextCr = 0;
    bool m_crKnown = false; // m_nextCr is found
};
