/*
 * Reads CSS once, front to back, and collects the references in it with their offset, line and
 * column. Input hands out bytes, either from text in memory or from a source read in pieces, and
 * counts position as they are skipped. Tokenizer runs over one Input, token by token, tracking
 * parenthesis depth, the open image-set() functions and whether an @import waits for its string.
 * The entry points at the end pair the two; CollectCssRefs goes back to the text to find where
 * each value stands as written, so it needs the whole text in memory.
 */
#include "check/cssrefs.h"

#include "site/paths.h"
#include "site/utf8.h"

#include <array>
#include <cstring>

namespace {

constexpr int kEnd = -1;
// Enough for every name compared ("-webkit-image-set"); longer names never match.
constexpr size_t kNameKept = 24;
// image-set() nested deeper than this is read as any other function.
constexpr size_t kImageSetsKept = 64;

bool IsCssSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsNewline(int c) {
    return c == '\n' || c == '\r' || c == '\f';
}

bool IsHex(int c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Only for bytes that pass IsHex. Setting bit 0x20 folds upper case into lower, so 'F' becomes 'f'
// and gives 15.
int HexValue(int c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// Every byte of a multi-byte UTF-8 character is 0x80 or more and so counts as a name character;
// kEnd is negative and never does.
bool IsNameChar(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c >= 0x80;
}

// Bytes a URL token may not hold unescaped.
bool IsNonPrintable(int c) {
    return (c >= 0 && c <= 8) || c == 0x0B || (c >= 0x0E && c <= 0x1F) || c == 0x7F;
}

// The bytes of the CSS, with a few bytes of look-ahead, and where the reader stands.
class Input {
public:
    explicit Input(std::string_view text) : m_data(text.data()), m_size(text.size()) {}
    // Keeps a pointer to `source`, which must outlive this object. m_data points into m_buf, so an
    // Input is handed on by reference, not copied.
    explicit Input(const CssSource& source) : m_source(&source), m_buf(1 << 16) {
        m_data = m_buf.data();
    }

    // The byte `k` places ahead as 0 to 255, or kEnd. Reading ahead may refill and shift the
    // buffer, but moves neither the offset nor the line and column.
    int At(size_t k = 0) {
        if (m_pos + k >= m_size && !Fill(k))
            return kEnd;
        return static_cast<unsigned char>(m_data[m_pos + k]);
    }

    // Stops quietly at the end, so callers may skip a closing quote or ")" that is not there.
    void Skip(size_t n = 1) {
        for (; n > 0 && At() != kEnd; --n) {
            Count(m_data[m_pos++]);
            ++m_offset;
        }
    }

    // Skips every byte for which `skipped` holds, up to the first other one or the end: the
    // fast way over the long runs that hold no reference.
    template <class Pred> void SkipWhile(Pred skipped) {
        for (;;) {
            if (m_pos >= m_size && !Fill(0))
                return;
            size_t p = m_pos;
            while (p < m_size && skipped(static_cast<unsigned char>(m_data[p])))
                Count(m_data[p++]);
            m_offset += p - m_pos;
            m_pos = p;
            if (p < m_size)
                return;
        }
    }

    size_t Offset() const { return m_offset; }
    int Line() const { return m_line; }
    int Column() const { return m_column; }

private:
    void Count(char c) {
        if (static_cast<unsigned char>(c) > '\r') { // the common case: no line break
            ++m_column;
            m_afterCr = false;
            return;
        }
        if (c == '\r' || (c == '\n' && !m_afterCr)) {
            ++m_line;
            m_column = 1;
        } else if (c != '\n') {
            ++m_column;
        }
        m_afterCr = c == '\r';
    }

    // Keeps the unread bytes and reads more behind them until byte `k` is there.
    bool Fill(size_t k) {
        if (!m_source)
            return false;
        size_t left = m_size - m_pos;
        std::memmove(m_buf.data(), m_buf.data() + m_pos, left);
        m_pos = 0;
        m_size = left;
        while (m_size <= k) {
            size_t got = (*m_source)(m_buf.data() + m_size, m_buf.size() - m_size);
            if (got == 0) {
                m_source = nullptr;
                return false;
            }
            m_size += got;
        }
        return true;
    }

    const CssSource* m_source = nullptr;
    std::vector<char> m_buf;
    const char* m_data = nullptr;
    size_t m_size = 0, m_pos = 0;
    size_t m_offset = 0;
    int m_line = 1, m_column = 1;
    bool m_afterCr = false;
};

class Tokenizer {
public:
    Tokenizer(Input& in, bool imports) : m_in(in), m_imports(imports) {}

    // Ends because each Token() takes at least one byte. The references are moved out, so a
    // Tokenizer is good for one run.
    std::vector<CssRef> Run() {
        while (m_in.At() != kEnd)
            Token();
        return std::move(m_refs);
    }

private:
    struct Start {
        size_t offset;
        int line, column;
    };

    Start Here() const { return {m_in.Offset(), m_in.Line(), m_in.Column()}; }

    void Add(std::string text, Start at) {
        if (!text.empty())
            m_refs.push_back({std::move(text), at.offset, at.line, at.column});
    }

    bool ValidEscape(size_t k = 0) {
        int next = m_in.At(k + 1);
        return m_in.At(k) == '\\' && next != kEnd && !IsNewline(next);
    }

    // After a backslash that makes a valid escape.
    void Escape(std::string* out) {
        m_in.Skip();
        // Without a hex digit the escape stands for the byte itself. Of a multi-byte character
        // only the first byte is taken here; the rest follow as ordinary bytes in the caller's
        // loop.
        if (!IsHex(m_in.At())) {
            int c = m_in.At();
            if (out)
                *out += char(c);
            m_in.Skip();
            return;
        }
        unsigned long cp = 0;
        for (int i = 0; i < 6 && IsHex(m_in.At()); ++i) {
            cp = cp * 16 + unsigned(HexValue(m_in.At()));
            m_in.Skip();
        }
        // One space after the digits belongs to the escape, and CR LF counts as one. So "\26 B"
        // gives "&B", while "\26B" is the single character U+026B.
        if (m_in.At() == '\r' && m_in.At(1) == '\n')
            m_in.Skip(2);
        else if (IsCssSpace(m_in.At()))
            m_in.Skip();
        if (out) // a zero escape stands for U+FFFD, as a surrogate does
            AppendUtf8(*out, cp == 0 || cp > 0x10FFFF ? 0xFFFD : uint32_t(cp));
    }

    void Comment() {
        m_in.Skip(2);
        for (;;) {
            m_in.SkipWhile([](int c) { return c != '*'; });
            if (m_in.At() == kEnd)
                return;
            m_in.Skip();
            if (m_in.At() == '/')
                return m_in.Skip();
        }
    }

    // A quoted string; false for one that a line break ends (a bad string).
    bool String(std::string* out) {
        int quote = m_in.At();
        m_in.Skip();
        for (;;) {
            int c = m_in.At();
            if (c == quote || c == kEnd) {
                m_in.Skip();
                return true;
            }
            if (IsNewline(c))
                return false;
            if (c == '\\') {
                if (m_in.At(1) == kEnd) {
                    m_in.Skip();
                } else if (IsNewline(m_in.At(1))) {
                    // A backslash before a line break continues the string on the next line and
                    // adds nothing to it; before CR LF three bytes go, otherwise two.
                    m_in.Skip(m_in.At(1) == '\r' && m_in.At(2) == '\n' ? 3 : 2);
                } else {
                    Escape(out);
                }
                continue;
            }
            if (out)
                *out += char(c);
            m_in.Skip();
        }
    }

    // A run of name characters and escapes, lower-cased as far as it is kept.
    std::string Name() {
        std::string name;
        for (;;) {
            int c = m_in.At();
            if (IsNameChar(c)) {
                if (name.size() < kNameKept)
                    name += LowerAscii(char(c));
                m_in.Skip();
            } else if (ValidEscape()) {
                std::string decoded;
                Escape(&decoded);
                for (char d : decoded)
                    if (name.size() < kNameKept)
                        name += LowerAscii(d);
            } else {
                return name;
            }
        }
    }

    // What is left of a bad URL token, to its ")".
    void BadUrlRest() {
        for (;;) {
            int c = m_in.At();
            if (c == kEnd)
                return;
            if (c == ')') {
                m_in.Skip();
                return;
            }
            if (ValidEscape())
                Escape(nullptr);
            else
                m_in.Skip();
        }
    }

    // After "url(": either a string (the function's argument) or an unquoted URL token.
    void Url(Start at) {
        while (IsCssSpace(m_in.At()))
            m_in.Skip();
        int c = m_in.At();
        if (c == '"' || c == '\'') {
            ++m_depth; // url( is a function here; its ")" closes it as any other
            std::string text;
            if (String(&text))
                Add(std::move(text), at);
            return;
        }
        std::string text;
        for (;;) {
            c = m_in.At();
            if (c == ')' || c == kEnd) {
                m_in.Skip();
                return Add(std::move(text), at);
            }
            // Space is allowed only before the ")": "url(a )" gives "a", but "url(a b)" is bad and
            // gives nothing.
            if (IsCssSpace(c)) {
                while (IsCssSpace(m_in.At()))
                    m_in.Skip();
                if (m_in.At() == ')' || m_in.At() == kEnd) {
                    m_in.Skip();
                    return Add(std::move(text), at);
                }
                return BadUrlRest();
            }
            if (c == '"' || c == '\'' || c == '(' || IsNonPrintable(c))
                return BadUrlRest();
            if (c == '\\') {
                if (!ValidEscape())
                    return BadUrlRest();
                Escape(&text);
                continue;
            }
            text += char(c);
            m_in.Skip();
        }
    }

    void Open() { ++m_depth; }

    // The image-set() is compared before the depth drops, because Word() records its depth after
    // Open(). A stray ")" leaves the depth at 0.
    void Close() {
        if (!m_imageSets.empty() && m_imageSets.back() == m_depth)
            m_imageSets.pop_back();
        if (m_depth > 0)
            --m_depth;
    }

    // A name counts as a function only when "(" follows it directly. "url" goes to Url() before
    // Open(), since an unquoted URL token takes its own ")" and must not change the depth.
    void Word(Start at) {
        std::string name = Name();
        if (m_in.At() != '(')
            return;
        m_in.Skip();
        if (name == "url")
            return Url(at);
        Open();
        if ((name == "image-set" || name == "-webkit-image-set") &&
            m_imageSets.size() < kImageSetsKept)
            m_imageSets.push_back(m_depth);
    }

    void Token() {
        Start at = Here();
        int c = m_in.At();
        // The flag is cleared for every token and put back only by comments and spaces, so a
        // string counts only as the first thing after @import.
        bool importWas = m_import;
        m_import = false;
        if (c == '/' && m_in.At(1) == '*') {
            Comment();
            m_import = importWas; // comments and spaces may stand between @import and its URL
        } else if (IsCssSpace(c)) {
            m_in.Skip();
            m_import = importWas;
        } else if (c == '"' || c == '\'') {
            // The depths must be equal: in image-set("a.png" type("image/png")) the first string
            // stands at depth 1, as the function does, and is kept; the second stands at depth 2
            // and is not.
            bool wanted = (importWas && m_depth == 0) ||
                          (!m_imageSets.empty() && m_imageSets.back() == m_depth);
            std::string text;
            if (String(wanted ? &text : nullptr) && wanted)
                Add(std::move(text), at);
        } else if (IsNameChar(c) || ValidEscape()) {
            Word(at);
        } else if (c == '@' || c == '#') {
            m_in.Skip();
            // Reading the name along with "@" or "#" keeps "#url(x)" from being taken for a url()
            // function.
            std::string name = Name();
            bool import = c == '@' && name == "import";
            // @import counts only before every other rule (@charset and @layer aside).
            m_import = import && m_imports && !m_ruleSeen;
            if (c == '@' && !import && name != "charset" && name != "layer")
                m_ruleSeen = true;
        } else if (c == '{') {
            // Catches rules without an at-keyword, and also an @layer with a block, which the
            // keyword alone does not count as a rule.
            m_in.Skip();
            m_ruleSeen = true;
        } else if (c == '(') {
            m_in.Skip();
            Open();
        } else if (c == ')') {
            m_in.Skip();
            Close();
        } else {
            // The first byte is skipped without a test, because it may be a "/" or a backslash
            // that IsPlain refuses; the run alone would then never move on.
            m_in.Skip();
            m_in.SkipWhile(IsPlain);
        }
    }

    // Bytes that begin no token of interest: neither names, nor strings, comments, escapes,
    // at-keywords, hashes or parentheses.
    static bool IsPlain(int c) {
        // Built once, on first use. The index must be 0 to 255, which holds because SkipWhile
        // passes bytes and never kEnd.
        static const auto kPlain = [] {
            std::array<bool, 256> plain{};
            for (int b = 0; b < 256; ++b)
                plain[size_t(b)] = !IsNameChar(b) && b != '/' && b != '"' && b != '\'' &&
                                   b != '\\' && b != '@' && b != '#' && b != '(' && b != ')' &&
                                   b != '{';
            return plain;
        }();
        return kPlain[size_t(c)];
    }

    Input& m_in;
    const bool m_imports;
    bool m_import = false;           // an @import is waiting for its URL
    bool m_ruleSeen = false;         // a rule other than @import, after which none counts
    size_t m_depth = 0;              // open parentheses and functions
    std::vector<size_t> m_imageSets; // depths of the image-set() functions open
    std::vector<CssRef> m_refs;
};

} // namespace

std::vector<CssRef> CssRefs(std::string_view css, bool imports) {
    Input in(css);
    return Tokenizer(in, imports).Run();
}

std::vector<CssRef> CssRefsFrom(const CssSource& source, bool imports) {
    Input in(source);
    return Tokenizer(in, imports).Run();
}

std::vector<std::string> CssUrls(std::string_view css) {
    std::vector<std::string> urls;
    for (CssRef& r : CssRefs(css, false))
        urls.push_back(std::move(r.text));
    return urls;
}

// In `url( "a.png" )` read from 0, the quote is found at 5 and the range is 6 to 11. Escapes are
// not decoded: an escaped quote, space or ")" ends the range early, with its backslash still
// inside.
void CssValueRange(std::string_view s, size_t at, size_t& begin, size_t& end) {
    size_t i = at;
    if (i < s.size() && s[i] != '"' && s[i] != '\'') {
        if (s.size() - i >= 4 && EqualsIgnoreAsciiCase(s.substr(i, 4), "url("))
            i += 4;
        while (i < s.size() && IsCssSpace(s[i]))
            ++i;
    }
    if (i < s.size() && (s[i] == '"' || s[i] == '\'')) {
        size_t close = s.find(s[i], i + 1);
        begin = i + 1;
        end = close == std::string_view::npos ? s.size() : close;
        return;
    }
    size_t e = i;
    while (e < s.size() && !IsCssSpace(s[e]) && s[e] != ')')
        ++e;
    begin = i;
    end = e;
}

PageRefs CollectCssRefs(std::string_view css) {
    PageRefs out;
    for (CssRef& r : CssRefs(css)) {
        PageRef ref{std::move(r.text), r.line, {}, false, false, r.column};
        CssValueRange(css, r.offset, ref.begin, ref.end);
        // Trims the range only, as a quoted value may have spaces inside its quotes; the
        // reference's text keeps them.
        while (ref.begin < ref.end && IsCssSpace(css[ref.begin]))
            ++ref.begin;
        while (ref.end > ref.begin && IsCssSpace(css[ref.end - 1]))
            --ref.end;
        // With a backslash in the range, the stored bytes differ from the decoded text and the
        // range may be cut short, so the reference is marked.
        if (css.substr(ref.begin, ref.end - ref.begin).find('\\') != std::string_view::npos)
            ref.stuck = "a CSS escape in the stored form";
        out.refs.push_back(std::move(ref));
    }
    return out;
}
