#include "check/htmlinput.h"

#include "site/paths.h"
#include "site/utf8.h"

#include <algorithm>
#include <strings.h>

namespace {

bool ContainsNoCase(std::string_view text, std::string_view word) {
    return std::search(text.begin(), text.end(), word.begin(), word.end(),
                       [](char a, char b) { return LowerAscii(a) == b; }) != text.end();
}

} // namespace

bool HoldsRawText(std::string_view element) {
    for (const char* r : {"script", "style", "title", "textarea", "xmp", "iframe", "noembed",
                          "noframes", "plaintext"})
        if (element == r)
            return true;
    return false;
}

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

size_t Utf16Bytes(std::string_view text) {
    size_t n = 0;
    for (char ch : text) {
        auto b = static_cast<unsigned char>(ch);
        n += (b & 0xC0) != 0x80 ? 2 : 0; // each character's first byte
        n += b >= 0xF0 ? 2 : 0;          // a surrogate pair
    }
    return n;
}

std::string Utf16Decoder::Pass(std::string_view piece) {
    std::string out;
    out.reserve(piece.size() + piece.size() / 2);
    size_t at = 0;
    if (!m_held.empty() && !piece.empty()) {
        m_held += piece[0];
        at = 1;
    }
    auto unit = [&](std::string_view two) {
        auto b0 = static_cast<unsigned char>(two[0]), b1 = static_cast<unsigned char>(two[1]);
        char32_t u = m_bigEndian ? char32_t(b0 << 8 | b1) : char32_t(b1 << 8 | b0);
        if (m_high && u >= 0xDC00 && u <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((m_high - 0xD800) << 10) + (u - 0xDC00));
            m_high = 0;
            return;
        }
        if (m_high)
            AppendUtf8(out, 0xFFFD);
        m_high = 0;
        if (u >= 0xD800 && u <= 0xDBFF)
            m_high = u;
        else
            AppendUtf8(out, u >= 0xDC00 && u <= 0xDFFF ? 0xFFFD : u);
    };
    if (m_held.size() == 2) {
        unit(m_held);
        m_held.clear();
    }
    for (; at + 1 < piece.size(); at += 2)
        unit(piece.substr(at, 2));
    m_held.assign(piece.substr(at));
    return out;
}

std::string Utf16Decoder::Rest() {
    std::string out;
    if (m_high || !m_held.empty())
        AppendUtf8(out, 0xFFFD);
    if (m_high && !m_held.empty())
        AppendUtf8(out, 0xFFFD);
    m_high = 0;
    m_held.clear();
    return out;
}

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Enough bytes after a "<" to tell what it opens, "<![CDATA[" and a tag name included.
constexpr size_t kLookAhead = 12;

} // namespace

namespace {

// A lone CR becomes LF; a CR at the end is left for the next piece to settle, unless `last`.
void LineEnds(std::string& text, bool last) {
    for (size_t i = text.find('\r'); i != std::string::npos; i = text.find('\r', i + 1)) {
        if (i + 1 < text.size() ? text[i + 1] != '\n' : last)
            text[i] = '\n';
    }
}

} // namespace

std::string MarkupFilter::Pass(std::string_view piece) {
    std::string text = std::move(m_held);
    m_held.clear();
    text.append(piece);
    LineEnds(text, false);
    bool cr = !text.empty() && text.back() == '\r';
    if (cr)
        text.pop_back();
    size_t stop = Run(text, false);
    Locate(text, stop);
    m_held = text.substr(stop);
    if (cr)
        m_held += '\r';
    text.resize(stop);
    return text;
}

std::string MarkupFilter::Rest() {
    std::string text = std::move(m_held);
    m_held.clear();
    LineEnds(text, true);
    Run(text, true);
    Locate(text, text.size());
    return text;
}

void MarkupFilter::Locate(std::string_view text, size_t upto) {
    size_t at = 0; // in text
    auto advance = [&](size_t to) {
        if (to <= at)
            return;
        for (size_t nl = text.find('\n', at); nl != std::string_view::npos && nl < to;
             nl = text.find('\n', nl + 1)) {
            ++m_line;
            m_column = 0;
            at = nl + 1;
        }
        std::string_view span = text.substr(at, to - at);
        m_column += m_utf16 ? Utf16Bytes(span) : span.size();
        at = to;
    };
    size_t first = m_places.size() - m_offsets.size();
    for (size_t k = 0; k < m_offsets.size(); ++k) {
        TagPlace& place = m_places[first + k];
        advance(m_offsets[k].first);
        place.line = m_line;
        place.column = int(m_column + 1);
        advance(m_offsets[k].second);
        place.endLine = m_line;
        place.endColumn = int(m_column + 1);
    }
    m_offsets.clear();
    advance(upto);
    // Tags the parser never takes (markup it drops) are not kept for ever.
    while (m_places.size() > (size_t(1) << 16))
        m_places.pop_front();
}

size_t MarkupFilter::Run(std::string& text, bool last) {
    size_t at = 0;
    while (at < text.size()) {
        size_t next = 0;
        switch (m_state) {
        case State::Data:
            next = Data(text, at, last);
            break;
        case State::Tag:
        case State::Quoted:
            next = InTag(text, at);
            break;
        case State::RawText:
            next = Until(text, at, last, m_rawEnd, false);
            break;
        case State::Comment:
            next = CommentEnd(text, at, last);
            break;
        case State::Bogus:
            next = Until(text, at, last, ">", true);
            break;
        case State::Cdata:
            next = Until(text, at, last, "]]>", true);
            break;
        }
        if (next == std::string::npos)
            return at;
        at = next;
    }
    return text.size();
}

size_t MarkupFilter::Data(std::string& text, size_t at, bool last) {
    size_t open = text.find('<', at);
    if (open == std::string::npos)
        return text.size();
    if (open != at)
        return open; // the next step starts at the "<"
    if (!last && text.size() - open < kLookAhead)
        return std::string::npos; // decided once more bytes are in
    return Markup(text, open, last);
}

// At a "<" with enough bytes after it, or at the end of the page.
size_t MarkupFilter::Markup(std::string& text, size_t at, bool last) {
    std::string_view rest = std::string_view(text).substr(at);
    if (rest.size() > 1 && rest[1] != '!' && rest[1] != '/' && rest[1] != '?')
        return IsAsciiLetter(rest[1]) ? Tag(text, at, false, last) : at + 1;
    if (rest.substr(0, 4) == "<!--") {
        // "<!-->" and "<!--->" are whole, empty comments, where libxml2 reads on to the next
        // "-->": their dashes become spaces, and the bogus comment that is left ends at ">".
        size_t dashes = rest.substr(4, 1) == ">" ? 2 : rest.substr(4, 2) == "->" ? 3 : 0;
        if (dashes > 0) {
            std::fill_n(text.begin() + std::ptrdiff_t(at + 2), dashes, ' ');
            m_state = State::Bogus;
            return at + 2;
        }
        m_state = State::Comment;
        return at + 4;
    }
    if (m_foreign > 0 && rest.substr(0, 9) == "<![CDATA[") {
        m_state = State::Cdata;
        return at + 9;
    }
    bool end = rest.size() > 1 && rest[1] == '/';
    if (rest.size() > 1 && (rest[1] == '!' || rest[1] == '?' ||
                            (end && (rest.size() < 3 || !IsAsciiLetter(rest[2]))))) {
        m_state = State::Bogus;
        return at + 2;
    }
    if (rest.size() > size_t(1 + end) && IsAsciiLetter(rest[1 + end]))
        return Tag(text, at, end, last);
    return at + 1; // a "<" that opens nothing is text
}

// A start or end tag at `at`.
size_t MarkupFilter::Tag(std::string& text, size_t at, bool end, bool last) {
    size_t after = StartTag(text, at + 1 + end, last);
    if (after == std::string::npos)
        return after; // the name may go on in the next piece
    m_endTag = end;
    if (!end) {
        m_places.push_back({m_element, 0, 0, 0, 0, true});
        m_offsets.push_back({at, at});
    }
    if (end && m_element == "html")
        text[after - 1] = 'x'; // "</html" -> "</htmx"
    if (end && (m_element == "svg" || m_element == "math") && m_foreign > 0)
        --m_foreign;
    return after;
}

// Reads a tag name from `at`; npos when it may go on past the text's end.
size_t MarkupFilter::StartTag(std::string_view text, size_t at, bool last) {
    size_t end = at;
    while (end < text.size() && !IsSpace(text[end]) && text[end] != '/' && text[end] != '>')
        ++end;
    if (end == text.size() && !last)
        return std::string::npos;
    m_element.assign(text.substr(at, end - at));
    ToLowerAscii(m_element);
    m_state = State::Tag;
    m_quote = 0;
    m_afterEquals = m_unquoted = m_slash = false;
    return end;
}

// The attributes of a tag, to its ">" outside quoted values.
size_t MarkupFilter::InTag(std::string& text, size_t at) {
    for (size_t i = at; i < text.size(); ++i) {
        if (m_state == State::Quoted) {
            size_t close = text.find(m_quote, i);
            if (close == std::string_view::npos)
                return text.size();
            m_state = State::Tag;
            i = close;
            continue;
        }
        char c = text[i];
        if (c == '>') {
            m_state = State::Data;
            if (m_endTag)
                return i + 1;
            if (!m_offsets.empty()) {
                m_offsets.back().second = i;
                size_t open = m_offsets.back().first;
                m_places.back().ampersand =
                    text.substr(open, i - open).find('&') != std::string_view::npos;
            }
            bool selfClosed = m_slash; // the parser closes these; their content is no text
            if (!selfClosed && (m_element == "svg" || m_element == "math"))
                ++m_foreign;
            if (!selfClosed && HoldsRawText(m_element)) {
                m_state = State::RawText;
                m_rawEnd = m_element == "plaintext" ? "" : "</" + m_element;
            }
            return i + 1;
        }
        if (m_afterEquals && (c == '"' || c == '\'')) {
            m_state = State::Quoted;
            m_quote = c;
            m_afterEquals = false;
            continue;
        }
        if (c == '/' && !m_unquoted && !m_afterEquals && i + 1 < text.size() && text[i + 1] != '>')
            text[i] = c = ' '; // a "/" that closes nothing parts attributes, as a space does
        if (IsSpace(c))
            m_unquoted = false;
        else if (c == '=' && !m_unquoted)
            m_afterEquals = true;
        else if (m_afterEquals) {
            m_afterEquals = false;
            m_unquoted = true;
        }
        m_slash = c == '/';
    }
    return text.size();
}

// A comment ends at "-->" or "--!>", for a browser and for libxml2 alike.
size_t MarkupFilter::CommentEnd(std::string_view text, size_t at, bool last) {
    for (size_t i = text.find("--", at); i != std::string_view::npos; i = text.find("--", i + 1)) {
        std::string_view after = text.substr(i + 2, 2);
        if (after.substr(0, 1) == ">" || after == "!>") {
            m_state = State::Data;
            return i + 2 + (after[0] == '!' ? 2 : 1);
        }
        if (after.size() < 2 && (after.empty() || after[0] == '!') && !last)
            return i > at ? i : std::string_view::npos; // the next piece settles it
    }
    size_t keep = last ? 0 : std::min<size_t>(text.size() - at, 3);
    return text.size() - keep > at ? text.size() - keep : std::string_view::npos;
}

// Passes text up to `end` (to the page's end when `end` is empty), with every "<" in it
// blanked when `blank` is set; the text of a raw-text element ends before its end tag, which
// is then read as markup, in any case.
size_t MarkupFilter::Until(std::string& text, size_t at, bool last, std::string_view end,
                           bool blank) {
    bool raw = m_state == State::RawText;
    size_t found = std::string::npos;
    if (!end.empty()) {
        for (size_t i = text.find(end[0], at); i != std::string::npos;
             i = text.find(end[0], i + 1)) {
            if (text.size() - i < end.size())
                break;
            if (raw ? strncasecmp(text.data() + i, end.data(), end.size()) == 0
                    : text.compare(i, end.size(), end) == 0) {
                found = i;
                break;
            }
        }
    }
    size_t stop = found;
    if (found == std::string::npos)
        stop = last || end.empty()
                   ? text.size()
                   : std::max(at, text.size() - std::min(text.size(), end.size() - 1));
    if (blank)
        std::replace(text.begin() + std::ptrdiff_t(at), text.begin() + std::ptrdiff_t(stop), '<',
                     ' ');
    if (found == std::string::npos)
        return stop == at ? std::string::npos : stop;
    m_state = State::Data;
    return raw ? found : found + end.size();
}
