/*
 * Packs a page's references into one string and unpacks them in order. Each found value is
 * cleaned, then encoded against the last text added; reading rebuilds each text from the one
 * before it. Reading moves a position kept in the list even though At is const, so two threads
 * must not read one list at once.
 */
#include "site/referencelist.h"

#include "site/linkcursor.h"
#include "site/linkrules.h"
#include "site/paths.h"
#include "site/scanner.h"

#include <algorithm>
#include <cstring>

namespace {

// Seven bits a byte, lowest first, the high bit set while more follow: 300 becomes 0xAC 0x02.
void PutVarint(std::string& out, size_t n) {
    while (n >= 0x80) {
        out.push_back(char(0x80 | (n & 0x7f)));
        n >>= 7;
    }
    out.push_back(char(n));
}

// Checks no bounds: `pos` must stand where PutVarint began a number, and is left just past it.
size_t GetVarint(const std::string& in, size_t& pos) {
    size_t n = 0;
    for (int shift = 0;; shift += 7) {
        auto byte = static_cast<unsigned char>(in[pos++]);
        n |= size_t(byte & 0x7f) << shift;
        if (byte < 0x80)
            return n;
    }
}

} // namespace

void ReferenceList::Append(std::string_view text) {
    size_t shared = 0;
    size_t most = std::min(text.size(), m_last.size());
    while (shared < most && text[shared] == m_last[shared])
        ++shared;
    // After "a/c.htm", "a/b.htm" is stored as 2, 5 and "b.htm".
    PutVarint(m_chars, shared);
    PutVarint(m_chars, text.size() - shared);
    m_chars.append(text.substr(shared));
    m_last.replace(shared, std::string::npos, text.substr(shared));
    ++m_nCount;
}

void ReferenceList::Add(std::string_view text) {
    Append(text);
}

void ReferenceList::AddFound(const char* pValue, const char* pEnd, const char* pTextEnd) {
    // Cleaning touches only spaces, quotes, "=" and backslashes, which lower-casing leaves as
    // they are: the word is cleaned from the page as written and lower-cased as it is copied.
    std::string_view word = CleanedWord(ValueCopy(pValue, pEnd, pTextEnd));
    thread_local std::string text; // reused: a reference costs no allocation for it
    text.resize(word.size());
    for (size_t i = 0; i < word.size(); ++i)
        text[i] = word[i] == '\\' ? '/' : LowerAscii(word[i]);
    Append(text);
}

std::string_view ReferenceList::At(size_t i) const {
    // Texts can only be rebuilt forwards, so an earlier index starts over; `i` must be below
    // Count().
    if (m_nReadIndex == SIZE_MAX || i < m_nReadIndex) {
        m_nReadIndex = SIZE_MAX;
        m_nReadNext = 0;
        m_read.clear();
    }
    while (m_nReadIndex == SIZE_MAX || m_nReadIndex < i) {
        size_t shared = GetVarint(m_chars, m_nReadNext);
        size_t rest = GetVarint(m_chars, m_nReadNext);
        m_read.resize(shared);
        m_read.append(m_chars, m_nReadNext, rest);
        m_nReadNext += rest;
        m_nReadIndex = m_nReadIndex == SIZE_MAX ? 0 : m_nReadIndex + 1;
    }
    return m_read;
}

void ReferenceList::DropFirst(size_t first) {
    ReferenceList kept;
    // The first reference kept may share its beginning with a dropped one, so the bytes cannot
    // simply be cut: encoding anew stores it whole.
    for (size_t i = first; i < Count(); ++i)
        kept.Append(At(i));
    kept.m_chars.shrink_to_fit();
    // Swapped, not moved: a short string moved in would be copied into the old buffer, which
    // would stay.
    m_chars.swap(kept.m_chars);
    m_last.swap(kept.m_last);
    m_read.swap(kept.m_read);
    m_nCount = kept.m_nCount;
    m_nReadIndex = SIZE_MAX;
    m_nReadNext = 0;
}

void ExtractReferences(const char* text, size_t size, size_t most, ReferenceList& out) {
    LinkCursor cursor(text, size);
    ExtractReferences(cursor, text ? text + size : nullptr, most, out);
}

void ExtractReferences(LinkCursor& cursor, const char* textEnd, size_t most, ReferenceList& out) {
    LinkMatch match;
    // The count is tested first, so a full list takes no match from the cursor and a later call
    // with a larger `most` misses none. `most` includes what `out` already held.
    while (out.Count() < most && cursor.Next(match))
        if (YieldsReference(*match.rule))
            out.AddFound(match.pValue, match.pEnd, textEnd);
}
