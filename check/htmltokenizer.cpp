#include "check/htmltokenizer.h"

#include "check/charrefs.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD

bool IsAlpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char Lower(int c) {
    return char(c >= 'A' && c <= 'Z' ? c + 32 : c);
}

// Appends one character read by a state that replaces NUL; a CR is an LF.
void AppendChar(std::string& out, int c) {
    if (c == 0)
        out += kReplacement;
    else
        out += char(c);
}

bool StartsNoCase(std::string_view s, size_t at, std::string_view word) {
    if (s.size() - at < word.size() || at > s.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (Lower(static_cast<unsigned char>(s[at + i])) != word[i])
            return false;
    return true;
}

} // namespace

void HtmlTokenizer::Text(HtmlToken& t, size_t begin, size_t end, HtmlTextMode mode) {
    t.kind = HtmlTokenKind::Text;
    t.begin = begin;
    t.end = end;
    t.textMode = mode;
}

void HtmlTokenizer::Next(HtmlToken& t) {
    t.attrs.clear();
    t.selfClosing = false;
    if (m_ended || m_pos >= m_in.size()) {
        m_ended = true;
        t.kind = HtmlTokenKind::Eof;
        t.begin = t.end = m_in.size();
        return;
    }
    Content(t);
}

// Text up to the next markup in the current state, or the markup itself.
void HtmlTokenizer::Content(HtmlToken& t) {
    size_t from = m_pos;
    switch (m_state) {
    case State::Data: {
        // Text between tags is mostly short: a few bytes are looked at before memchr.
        size_t at = from;
        size_t near = std::min(m_in.size(), from + 16);
        while (at < near && m_in[at] != '<')
            ++at;
        if (at == near && at < m_in.size()) {
            const void* lt = std::memchr(m_in.data() + at, '<', m_in.size() - at);
            at = lt ? size_t(static_cast<const char*>(lt) - m_in.data()) : m_in.size();
        }
        if (at > from) {
            Text(t, from, at, HtmlTextMode::Data);
            m_pos = at;
            return;
        }
        Markup(t, at);
        return;
    }
    case State::RcData:
    case State::RawText:
    case State::ScriptData: {
        size_t at = m_state == State::ScriptData ? ScriptDataEnd(from) : RawTextEnd(from);
        if (at > from) {
            Text(t, from, at,
                 m_state == State::RcData ? HtmlTextMode::RcData : HtmlTextMode::RawText);
            m_pos = at;
            return;
        }
        // The appropriate end tag: its name is the last start tag's.
        t.kind = HtmlTokenKind::EndTag;
        t.begin = at;
        t.name = m_lastStartTag;
        m_pos = at + 2 + m_lastStartTag.size();
        m_state = State::Data;
        if (!TagRest(t))
            Next(t);
        return;
    }
    case State::PlainText:
        Text(t, from, m_in.size(), HtmlTextMode::RawText);
        m_pos = m_in.size();
        return;
    case State::CdataSection: {
        size_t end = m_in.find("]]>", from);
        m_state = State::Data;
        if (end == std::string_view::npos) {
            Text(t, from, m_in.size(), HtmlTextMode::Cdata);
            m_pos = m_in.size();
            return;
        }
        m_pos = end + 3;
        if (end == from)
            return Next(t);
        Text(t, from, end, HtmlTextMode::Cdata);
        return;
    }
    }
}

// At a "<" in the data state: the tag open state and what follows it.
void HtmlTokenizer::Markup(HtmlToken& t, size_t lt) {
    int c = Peek(lt + 1);
    if (c == '!') {
        size_t at = lt + 2;
        if (m_in.compare(at, 2, "--") == 0) {
            m_pos = at + 2;
            Comment(t, lt);
            return;
        }
        if (StartsNoCase(m_in, at, "doctype")) {
            m_pos = at + 7;
            Doctype(t, lt);
            return;
        }
        if (m_in.compare(at, 7, "[CDATA[") == 0) {
            if (m_cdata) {
                m_pos = at + 7;
                m_state = State::CdataSection;
                Next(t);
                return;
            }
            t.data = "[CDATA[";
            m_pos = at + 7;
            BogusComment(t, lt);
            return;
        }
        t.data.clear();
        m_pos = at;
        BogusComment(t, lt);
        return;
    }
    if (c == '/') {
        int d = Peek(lt + 2);
        if (IsAlpha(d)) {
            t.kind = HtmlTokenKind::EndTag;
        } else if (d == '>') {
            m_pos = lt + 3; // "</>" is nothing
            Next(t);
            return;
        } else if (d < 0) {
            Text(t, lt, m_in.size(), HtmlTextMode::Data);
            m_pos = m_in.size();
            return;
        } else {
            t.data.clear();
            m_pos = lt + 2;
            BogusComment(t, lt);
            return;
        }
    } else if (IsAlpha(c)) {
        t.kind = HtmlTokenKind::StartTag;
    } else if (c == '?') {
        t.data.clear();
        m_pos = lt + 1;
        BogusComment(t, lt);
        return;
    } else {
        Text(t, lt, lt + 1, HtmlTextMode::Data); // a "<" that opens nothing
        m_pos = lt + 1;
        return;
    }
    // The tag name state.
    t.begin = lt;
    size_t nameBegin = lt + 1 + (t.kind == HtmlTokenKind::EndTag);
    size_t at = nameBegin;
    while (at < m_in.size()) {
        char ch = m_in[at];
        if (ch == '>' || ch == '/' || IsHtmlSpace(ch))
            break;
        ++at;
    }
    t.name.clear();
    AppendName(t.name, nameBegin, at);
    m_pos = at;
    if (!TagRest(t)) {
        t.kind = HtmlTokenKind::Eof;
        t.begin = t.end = m_in.size();
        m_ended = true;
    }
}

void HtmlTokenizer::AppendName(std::string& out, size_t begin, size_t end) const {
    size_t at = out.size(), n = end - begin;
    out.resize(at + n);
    const char* from = m_in.data() + begin;
    char* to = out.data() + at;
    bool nul = false;
    for (size_t i = 0; i < n; ++i) {
        char c = from[i];
        nul |= c == 0;
        to[i] = char(c | ((c >= 'A' && c <= 'Z') << 5));
    }
    if (!nul)
        return;
    out.resize(at);
    for (size_t i = 0; i < n; ++i) {
        if (from[i] == 0)
            out += kReplacement;
        else
            out += Lower(static_cast<unsigned char>(from[i]));
    }
}

// After a tag's name: its attributes and its end. False when the input ends first, and the
// tag is dropped.
bool HtmlTokenizer::TagRest(HtmlToken& t) {
    for (;;) {
        int c = Peek(m_pos);
        if (c < 0)
            break;
        if (IsHtmlSpace(c)) {
            m_pos = After(m_pos);
            continue;
        }
        if (c == '>') {
            t.end = ++m_pos;
            if (t.kind == HtmlTokenKind::EndTag)
                t.attrs.clear();
            return true;
        }
        if (c == '/') {
            // The self-closing start tag state.
            m_pos = After(m_pos);
            if (Peek(m_pos) == '>') {
                t.selfClosing = true;
                t.end = ++m_pos;
                if (t.kind == HtmlTokenKind::EndTag)
                    t.attrs.clear();
                return true;
            }
            continue;
        }
        if (!Attribute(t))
            break;
    }
    m_pos = m_in.size();
    m_ended = true;
    return false;
}

// The attribute name state and what follows it, to the end of the value; false at the end of
// the input.
bool HtmlTokenizer::Attribute(HtmlToken& t) {
    HtmlAttribute& a = t.attrs.emplace_back();
    size_t at = m_pos;
    // A "=" first is part of the name.
    if (m_in[at] == '=')
        ++at;
    while (at < m_in.size()) {
        char ch = m_in[at];
        if (ch == '>' || ch == '/' || ch == '=' || IsHtmlSpace(ch))
            break;
        ++at;
    }
    AppendName(a.name, m_pos, at);
    m_pos = at;
    // The after attribute name state.
    while (IsHtmlSpace(Peek(m_pos)))
        m_pos = After(m_pos);
    bool value = Peek(m_pos) == '=';
    a.begin = a.end = m_pos;
    if (value) {
        m_pos = After(m_pos);
        if (!AttributeValue(a))
            return false;
    }
    if (Peek(m_pos) < 0)
        return false;
    // The first of the same name counts; a tag of many attributes keeps their names in a set.
    constexpr size_t kFew = 16;
    if (t.attrs.size() <= kFew) {
        for (size_t i = 0; i + 1 < t.attrs.size(); ++i)
            if (t.attrs[i].name == a.name) {
                t.attrs.pop_back();
                return true;
            }
        return true;
    }
    if (t.attrs.size() == kFew + 1) {
        m_names.clear();
        for (size_t i = 0; i + 1 < t.attrs.size(); ++i)
            m_names.insert(t.attrs[i].name);
    }
    if (!m_names.insert(a.name).second)
        t.attrs.pop_back();
    return true;
}

bool HtmlTokenizer::AttributeValue(HtmlAttribute& a) {
    while (IsHtmlSpace(Peek(m_pos)))
        m_pos = After(m_pos);
    int c = Peek(m_pos);
    if (c < 0)
        return false;
    if (c == '"' || c == '\'') {
        size_t begin = m_pos + 1;
        const void* q = std::memchr(m_in.data() + begin, c, m_in.size() - begin);
        if (!q)
            return false;
        a.begin = begin;
        a.end = size_t(static_cast<const char*>(q) - m_in.data());
        m_pos = a.end + 1;
        // The after attribute value (quoted) state: anything but a space, "/" or ">" starts
        // the next attribute, as after a space.
        return true;
    }
    if (c == '>') {
        a.begin = a.end = m_pos; // a missing value
        return true;
    }
    a.begin = m_pos;
    size_t at = m_pos;
    while (at < m_in.size() && m_in[at] != '>' && !IsHtmlSpace(m_in[at]))
        ++at;
    a.end = m_pos = at;
    return at < m_in.size();
}

// From m_pos to the next ">", which ends it; the comment's data so far is in t.data.
void HtmlTokenizer::BogusComment(HtmlToken& t, size_t begin) {
    t.kind = HtmlTokenKind::Comment;
    t.begin = begin;
    const void* gt = std::memchr(m_in.data() + m_pos, '>', m_in.size() - m_pos);
    size_t end = gt ? size_t(static_cast<const char*>(gt) - m_in.data()) : m_in.size();
    for (size_t i = m_pos; i < end; i = After(i))
        AppendChar(t.data, Peek(i));
    m_pos = t.end = gt ? end + 1 : end;
}

// After "<!--": the comment start states, then the comment state and its ends.
void HtmlTokenizer::Comment(HtmlToken& t, size_t begin) {
    t.kind = HtmlTokenKind::Comment;
    t.begin = begin;
    t.data.clear();
    int c = Peek(m_pos);
    if (c == '>') { // "<!-->"
        t.end = ++m_pos;
        return;
    }
    if (c == '-') {
        int d = Peek(m_pos + 1);
        if (d == '>') { // "<!--->"
            m_pos += 2;
            t.end = m_pos;
            return;
        }
        if (d == '-') {
            m_pos += 2;
            if (CommentEnd(t))
                return;
        } else if (d < 0) {
            t.end = m_pos = m_in.size();
            return;
        } else {
            t.data += '-';
            ++m_pos;
        }
    }
    for (;;) {
        // The comment state: a run of plain characters at once.
        size_t at = m_pos;
        while (at < m_in.size() && m_in[at] != '-' && m_in[at] != '<' && m_in[at] != '\0' &&
               m_in[at] != '\r')
            ++at;
        t.data.append(m_in.data() + m_pos, at - m_pos);
        m_pos = at;
        c = Peek(m_pos);
        if (c < 0) {
            t.end = m_pos;
            return;
        }
        if (c == '<') {
            if (CommentLessThan(t))
                return;
            continue;
        }
        if (c == '-') {
            ++m_pos;
            int d = Peek(m_pos);
            if (d == '-') {
                ++m_pos;
                if (CommentEnd(t))
                    return;
                continue;
            }
            if (d < 0) {
                t.end = m_pos;
                return;
            }
            t.data += '-';
            continue;
        }
        AppendChar(t.data, c);
        m_pos = After(m_pos);
    }
}

// At a "<" in a comment: the comment less-than sign states, where "<!--" goes to the comment
// end state from its dashes; true when the comment ended (or the input did).
bool HtmlTokenizer::CommentLessThan(HtmlToken& t) {
    t.data += '<';
    ++m_pos;
    while (Peek(m_pos) == '<') {
        t.data += '<';
        ++m_pos;
    }
    if (Peek(m_pos) != '!')
        return false;
    t.data += '!';
    ++m_pos;
    if (Peek(m_pos) != '-')
        return false;
    ++m_pos;
    if (Peek(m_pos) != '-') { // the comment end dash state
        if (Peek(m_pos) < 0) {
            t.end = m_pos;
            return true;
        }
        t.data += '-';
        return false;
    }
    ++m_pos;
    return CommentEnd(t);
}

// The comment end state, after "--": true when the comment ended (or the input did).
bool HtmlTokenizer::CommentEnd(HtmlToken& t) {
    for (;;) {
        int c = Peek(m_pos);
        if (c == '>') {
            t.end = ++m_pos;
            return true;
        }
        if (c < 0) {
            t.end = m_pos;
            return true;
        }
        if (c == '-') {
            t.data += '-';
            ++m_pos;
            continue;
        }
        if (c == '!') {
            // The comment end bang state.
            ++m_pos;
            int d = Peek(m_pos);
            if (d == '>') {
                t.end = ++m_pos;
                return true;
            }
            if (d < 0) {
                t.end = m_pos;
                return true;
            }
            t.data += "--!";
            if (d == '-') { // the comment end dash state
                ++m_pos;
                int e = Peek(m_pos);
                if (e == '-') {
                    ++m_pos;
                    continue;
                }
                if (e < 0) {
                    t.end = m_pos;
                    return true;
                }
                t.data += '-';
            }
            return false;
        }
        t.data += "--";
        return false;
    }
}

void HtmlTokenizer::Doctype(HtmlToken& t, size_t begin) {
    t.kind = HtmlTokenKind::Doctype;
    t.begin = begin;
    t.name.clear();
    t.publicId.clear();
    t.systemId.clear();
    t.hasName = t.hasPublic = t.hasSystem = t.forceQuirks = false;
    auto end = [&](bool quirks) {
        t.forceQuirks = t.forceQuirks || quirks;
        int c = Peek(m_pos);
        if (c == '>')
            ++m_pos;
        t.end = m_pos;
    };
    // The DOCTYPE and before DOCTYPE name states.
    while (IsHtmlSpace(Peek(m_pos)))
        m_pos = After(m_pos);
    int c = Peek(m_pos);
    if (c < 0 || c == '>')
        return end(true);
    t.hasName = true;
    for (; c >= 0 && c != '>' && !IsHtmlSpace(c); c = Peek(m_pos)) {
        AppendChar(t.name, Lower(c));
        ++m_pos;
    }
    while (IsHtmlSpace(Peek(m_pos)))
        m_pos = After(m_pos);
    c = Peek(m_pos);
    if (c < 0 || c == '>')
        return end(c < 0);
    DoctypeIds(t);
    end(false);
}

// After the DOCTYPE's name: PUBLIC or SYSTEM and the identifiers; leaves m_pos at its ">"
// or the end.
void HtmlTokenizer::DoctypeIds(HtmlToken& t) {
    bool pub = StartsNoCase(m_in, m_pos, "public");
    if (!pub && !StartsNoCase(m_in, m_pos, "system")) {
        t.forceQuirks = true;
        return BogusDoctype();
    }
    m_pos += 6;
    if (pub) {
        if (!DoctypeId(t.publicId, t.hasPublic)) {
            t.forceQuirks = true;
            return BogusDoctype();
        }
        if (Peek(m_pos) < 0)
            t.forceQuirks = true;
        if (Peek(m_pos) == '>' || Peek(m_pos) < 0)
            return;
        // After the public identifier: the system one, with or without a space.
        if (Peek(m_pos) != '"' && Peek(m_pos) != '\'' && !IsHtmlSpace(Peek(m_pos))) {
            t.forceQuirks = true;
            return BogusDoctype();
        }
        while (IsHtmlSpace(Peek(m_pos)))
            m_pos = After(m_pos);
        if (Peek(m_pos) < 0)
            t.forceQuirks = true;
        if (Peek(m_pos) == '>' || Peek(m_pos) < 0)
            return;
        if (Peek(m_pos) != '"' && Peek(m_pos) != '\'') {
            t.forceQuirks = true;
            return BogusDoctype();
        }
    }
    if (!DoctypeId(t.systemId, t.hasSystem)) {
        t.forceQuirks = true;
        return BogusDoctype();
    }
    while (IsHtmlSpace(Peek(m_pos)))
        m_pos = After(m_pos);
    if (Peek(m_pos) < 0)
        t.forceQuirks = true;
    else if (Peek(m_pos) != '>')
        BogusDoctype(); // not in quirks mode for this
}

// A quoted identifier, spaces before it skipped; false when there is none (the DOCTYPE is then
// bogus) or it ends early (at ">" or the end: quirks mode).
bool HtmlTokenizer::DoctypeId(std::string& id, bool& has) {
    while (IsHtmlSpace(Peek(m_pos)))
        m_pos = After(m_pos);
    int q = Peek(m_pos);
    if (q != '"' && q != '\'')
        return false;
    has = true;
    ++m_pos;
    for (int c = Peek(m_pos); c != q; c = Peek(m_pos)) {
        if (c < 0 || c == '>') {
            BogusDoctype(); // the DOCTYPE ends here, in quirks mode
            return false;
        }
        AppendChar(id, c);
        m_pos = After(m_pos);
    }
    ++m_pos;
    return true;
}

// To the next ">" (left at it) or the end.
void HtmlTokenizer::BogusDoctype() {
    size_t gt = m_in.find('>', m_pos);
    m_pos = gt == std::string_view::npos ? m_in.size() : gt;
}

// True when an end tag whose name is the last start tag's stands at `lt` ("<"), as the raw
// text end tag states read it: "</", the name in any case, then a space, "/" or ">".
bool HtmlTokenizer::EndTagAt(size_t lt, size_t& nameEnd) const {
    if (m_lastStartTag.empty() || Peek(lt + 1) != '/')
        return false;
    size_t at = lt + 2;
    if (!StartsNoCase(m_in, at, m_lastStartTag))
        return false;
    at += m_lastStartTag.size();
    int c = Peek(at);
    nameEnd = at;
    return c == '/' || c == '>' || IsHtmlSpace(c);
}

size_t HtmlTokenizer::RawTextEnd(size_t from) const {
    size_t nameEnd = 0;
    for (size_t at = from; at < m_in.size(); ++at) {
        const void* lt = std::memchr(m_in.data() + at, '<', m_in.size() - at);
        if (!lt)
            break;
        at = size_t(static_cast<const char*>(lt) - m_in.data());
        if (EndTagAt(at, nameEnd))
            return at;
    }
    return m_in.size();
}

// Where script data ends: at the "<" of the end tag that closes it, read through the script
// data escaped ("<!--") and double escaped ("<!--<script>") states, where an end tag does
// not always close it.
size_t HtmlTokenizer::ScriptDataEnd(size_t from) const {
    enum { Plain, Escaped, Double } state = Plain;
    size_t nameEnd = 0;
    size_t at = from;
    int dashes = 0; // the dashes just read, in the escaped states
    while (at < m_in.size()) {
        char c = m_in[at];
        if (state == Plain) {
            const void* lt = std::memchr(m_in.data() + at, '<', m_in.size() - at);
            if (!lt)
                return m_in.size();
            at = size_t(static_cast<const char*>(lt) - m_in.data());
            if (EndTagAt(at, nameEnd))
                return at;
            if (m_in.compare(at + 1, 3, "!--") == 0) {
                state = Escaped;
                at += 4;
                dashes = 2;
                continue;
            }
            ++at;
            continue;
        }
        if (c == '-') {
            ++dashes;
            ++at;
            continue;
        }
        if (c == '>' && dashes >= 2) {
            state = Plain;
            dashes = 0;
            ++at;
            continue;
        }
        dashes = 0;
        if (c != '<') {
            ++at;
            continue;
        }
        if (state == Escaped && EndTagAt(at, nameEnd))
            return at;
        // "<script" and "</script" followed by a space, "/" or ">" switch the escape.
        bool end = Peek(at + 1) == '/';
        size_t name = at + 1 + end;
        if (end == (state == Double) && StartsNoCase(m_in, name, "script")) {
            int d = Peek(name + 6);
            if (d == '/' || d == '>' || IsHtmlSpace(d)) {
                state = state == Double ? Escaped : Double;
                at = name + 6; // the character after the name is read in the new state
                continue;
            }
        }
        ++at;
    }
    return m_in.size();
}

void DecodeHtmlText(std::string_view raw, HtmlTextMode mode, std::string& out) {
    bool refs = mode == HtmlTextMode::Data || mode == HtmlTextMode::RcData ||
                mode == HtmlTextMode::Attribute;
    bool nul = mode != HtmlTextMode::Data && mode != HtmlTextMode::Cdata;
    DecodeCharacterReferences(raw, refs, mode == HtmlTextMode::Attribute, nul, out);
}

std::string DecodeHtmlText(std::string_view raw, HtmlTextMode mode) {
    std::string out;
    DecodeHtmlText(raw, mode, out);
    return out;
}
