#pragma once

// What a page's bytes need before libxml2's HTML parser reads them as a browser would.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A page that declares no encoding (no byte order mark, no charset or encoding= in its first
// 1024 bytes) is UTF-8 when its first bytes are valid UTF-8, as browsers guess; otherwise the
// parser's own rules apply (the declaration, else Latin-1).
bool LooksUndeclaredUtf8(std::string_view head);

// The bytes that UTF-8 `text` takes in UTF-16: two for each code unit, four for a character
// outside the Basic Multilingual Plane.
size_t Utf16Bytes(std::string_view text);

// A UTF-16 page as UTF-8, piece by piece, for the markup filter and the parser: a piece may
// end inside a character; a lone surrogate or an odd last byte becomes U+FFFD, as a browser
// decodes it. The byte order mark is not passed to it.
class Utf16Decoder {
public:
    explicit Utf16Decoder(bool bigEndian) : m_bigEndian(bigEndian) {}
    std::string Pass(std::string_view piece);
    std::string Rest();

private:
    bool m_bigEndian;
    std::string m_held;  // the odd byte at the end of the last piece
    char32_t m_high = 0; // a high surrogate waiting for its low one
};

// Elements whose content the parser and a browser both take as text up to their end tag
// (`element` in lower case).
bool HoldsRawText(std::string_view element);

// Where libxml2's HTML parser reads markup that a browser's tokenizer does not, the bytes are
// changed so that both read the same, without moving lines or offsets:
// - libxml2 stops at the end tag of the root element, where a browser reads on and takes what
//   follows into the body: every "</html" becomes the unknown "</htmx";
// - "<!-->" and "<!--->" are empty comments, which libxml2 takes for the start of one: they
//   become "<!  >" and "<!   >";
// - "<!" that opens no comment (a CDATA section, say) and "<?" open a bogus comment that
//   ends at the first ">", and "<![CDATA[" inside <svg> or <math> a CDATA section that ends
//   at "]]>": text for a browser, where libxml2 takes the tags inside for markup. Every "<"
//   inside becomes a space.
// - a "/" in a tag that is no part of a value and closes nothing ("<a/href=x>") parts
//   attributes for a browser, where libxml2 drops the attributes after it: it becomes a space;
// - a lone CR ends a line, as CR LF and LF do: it becomes LF, as a browser's input stream has it.
// Comments and the text of raw-text elements (script, style, textarea and the like) are
// passed as they are. A tail that may begin a sequence still to be decided is held back until
// the next piece, or the end.
class MarkupFilter {
public:
    std::string Pass(std::string_view piece);
    std::string Rest();

    // Where a start tag stands in the stored bytes: the line and column (1-based, in bytes) of
    // its "<" and of its ">". The filter keeps the tags passed and not yet taken, in order.
    struct TagPlace {
        std::string element; // lower case
        int line = 0, column = 0;
        int endLine = 0, endColumn = 0;
        bool ampersand = true; // the tag may hold a character reference
    };
    std::deque<TagPlace>& Places() { return m_places; }

    // The text passed is a UTF-16 page's, as UTF-8 (Utf16Decoder): columns count the stored
    // UTF-16 bytes, the byte order mark's two on the first line, as the UTF-8 mark's three
    // count on a UTF-8 page.
    void CountUtf16Bytes() {
        m_utf16 = true;
        m_column = 2;
    }

private:
    enum class State { Data, Tag, Quoted, RawText, Comment, Bogus, Cdata };
    // Filters `text` in place from the start; returns where it stopped for want of bytes
    // (text.size() when it did not).
    size_t Run(std::string& text, bool last);
    // One step from `at` in each state; each returns the place after what it took, or npos
    // when the rest of the text does not settle it.
    size_t Data(std::string& text, size_t at, bool last);
    size_t Markup(std::string& text, size_t at, bool last);
    size_t Tag(std::string& text, size_t at, bool end, bool last);
    size_t StartTag(std::string_view text, size_t at, bool last);
    size_t InTag(std::string& text, size_t at);
    size_t Until(std::string& text, size_t at, bool last, std::string_view end, bool blank);
    size_t CommentEnd(std::string_view text, size_t at, bool last);
    // The lines and columns of the tags found in text[0, upto), which is passed on.
    void Locate(std::string_view text, size_t upto);

    State m_state = State::Data;
    char m_quote = 0;
    bool m_afterEquals = false; // in a tag, after "=": a quote opens a value
    bool m_unquoted = false;    // in a value without quotes
    bool m_slash = false;       // the last byte of the tag so far was "/"
    bool m_endTag = false;
    std::string m_element; // the tag being read, lower case
    std::string m_rawEnd;  // "</script" while in the text of a raw-text element
    int m_foreign = 0;     // depth of <svg> and <math>
    std::string m_held;
    // Places in the text of the current pass: byte offsets of "<" and ">" still to be located.
    std::vector<std::pair<size_t, size_t>> m_offsets;
    std::deque<TagPlace> m_places;
    int m_line = 1;      // the line where the current text starts
    size_t m_column = 0; // the stored bytes of that line before the current text
    bool m_utf16 = false;
};
