#pragma once

// The tokenizer of an HTML page as a browser's reads it: every state of tokenization, from the
// data state through tags, attributes, comments, DOCTYPEs, the text of raw-text and script
// elements (with the escaped and double-escaped script states), PLAINTEXT and CDATA sections.
// It reads ASCII-compatible bytes in place: text and attribute values are byte ranges of the
// input, decoded only by those who need them (DecodeHtmlText), so that a page costs no copy
// and no allocation for each token. A CR, alone or before an LF, is read as one LF, as the
// input stream's preprocessing has it; a decoded text or value has its CRs and NULs replaced
// as the state that read it says.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

enum class HtmlTokenKind : uint8_t { Doctype, StartTag, EndTag, Comment, Text, Eof };

// How the bytes of a text token or an attribute value decode.
enum class HtmlTextMode : uint8_t {
    Data,      // character references decoded, NUL kept
    RcData,    // character references decoded, NUL becomes U+FFFD
    RawText,   // NUL becomes U+FFFD (RAWTEXT, script data, PLAINTEXT)
    Cdata,     // as written
    Attribute, // character references decoded by the attribute rules, NUL becomes U+FFFD
};

struct HtmlAttribute {
    std::string name;          // lower case
    size_t begin = 0, end = 0; // the value as written, without its quotes
};

struct HtmlToken {
    HtmlTokenKind kind = HtmlTokenKind::Eof;
    // The token's bytes in the input: a tag from its "<" to after its ">", a text run.
    size_t begin = 0, end = 0;
    std::string name;                 // a tag's, lower case; a DOCTYPE's
    std::vector<HtmlAttribute> attrs; // a start tag's, the first of each name
    bool selfClosing = false;
    HtmlTextMode textMode = HtmlTextMode::Data;
    std::string data; // a comment's, decoded
    // A DOCTYPE's.
    bool hasName = false, hasPublic = false, hasSystem = false, forceQuirks = false;
    std::string publicId, systemId;

    const HtmlAttribute* Find(std::string_view attr) const {
        for (const HtmlAttribute& a : attrs)
            if (a.name == attr)
                return &a;
        return nullptr;
    }
};

class HtmlTokenizer {
public:
    enum class State : uint8_t { Data, RcData, RawText, ScriptData, PlainText, CdataSection };

    explicit HtmlTokenizer(std::string_view input) : m_in(input) {}

    // The next token; an Eof token at the end, and again after it.
    void Next(HtmlToken& t);

    // What tree construction tells the tokenizer between tokens: the state to read on in
    // (after a start tag of a text element), the start tag an end tag must match to end
    // raw text, and whether "<![CDATA[" opens a CDATA section (in foreign content).
    void SetState(State s) { m_state = s; }
    void SetLastStartTag(std::string_view name) { m_lastStartTag.assign(name); }
    void AllowCdata(bool allow) { m_cdata = allow; }

    std::string_view Input() const { return m_in; }

private:
    int Peek(size_t at) const {
        return at < m_in.size() ? (m_in[at] == '\r' ? '\n' : static_cast<unsigned char>(m_in[at]))
                                : -1;
    }
    // The place after the character at `at` (a CR LF is one character).
    size_t After(size_t at) const {
        return at + 1 + (m_in[at] == '\r' && at + 1 < m_in.size() && m_in[at + 1] == '\n');
    }
    void Text(HtmlToken& t, size_t begin, size_t end, HtmlTextMode mode);
    // Each reads from m_pos and leaves m_pos after what it took; false when the token is
    // dropped at the end of the input.
    void Content(HtmlToken& t);
    void Markup(HtmlToken& t, size_t lt);
    bool TagRest(HtmlToken& t);
    bool Attribute(HtmlToken& t);
    bool AttributeValue(HtmlAttribute& a);
    void BogusComment(HtmlToken& t, size_t begin);
    void Comment(HtmlToken& t, size_t begin);
    bool CommentLessThan(HtmlToken& t);
    bool CommentEnd(HtmlToken& t);
    void Doctype(HtmlToken& t, size_t begin);
    void DoctypeIds(HtmlToken& t);
    bool DoctypeId(std::string& id, bool& has);
    void BogusDoctype();
    size_t RawTextEnd(size_t from) const;
    size_t ScriptDataEnd(size_t from) const;
    bool EndTagAt(size_t lt, size_t& nameEnd) const;
    void AppendName(std::string& out, size_t begin, size_t end) const;

    std::string_view m_in;
    size_t m_pos = 0;
    State m_state = State::Data;
    std::string m_lastStartTag;
    bool m_cdata = false;
    bool m_ended = false;
    std::unordered_set<std::string> m_names; // of a tag's attributes, when it has many
};

// The text of a token or a value as the state that read it gives it (`raw` as written).
void DecodeHtmlText(std::string_view raw, HtmlTextMode mode, std::string& out);
std::string DecodeHtmlText(std::string_view raw, HtmlTextMode mode);

inline bool IsHtmlSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
