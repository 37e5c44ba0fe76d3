#include "site/referencelist.h"

#include "site/linkcursor.h"
#include "site/linkrules.h"
#include "site/paths.h"
#include "site/scanner.h"

#include <algorithm>
#include <cstring>

void ReferenceList::Add(std::string_view text) {
    m_chars.append(text);
    m_ends.push_back(m_chars.size());
}

void ReferenceList::AddFound(const char* pValue, const char* pEnd, const char* pTextEnd) {
    // Cleaning touches only spaces, quotes, "=" and backslashes, which lower-casing leaves as
    // they are: the word is cleaned from the page as written and lower-cased as it is copied.
    std::string_view word = CleanedWord(ValueCopy(pValue, pEnd, pTextEnd));
    size_t from = m_chars.size();
    m_chars.append(word);
    for (auto it = m_chars.begin() + std::ptrdiff_t(from); it != m_chars.end(); ++it)
        *it = *it == '\\' ? '/' : LowerAscii(*it);
    m_ends.push_back(m_chars.size());
}

void ReferenceList::DropFirst(size_t first) {
    first = std::min(first, Count());
    size_t begin = first == 0 ? 0 : m_ends[first - 1];
    std::string chars = m_chars.substr(begin);
    std::vector<size_t> ends;
    ends.reserve(Count() - first);
    for (size_t i = first; i < Count(); ++i)
        ends.push_back(m_ends[i] - begin);
    // Swapped, not moved: a short string moved in would be copied into the old buffer, which
    // would stay.
    m_chars.swap(chars);
    m_ends.swap(ends);
}

std::string_view ReferenceList::At(size_t i) const {
    size_t begin = i == 0 ? 0 : m_ends[i - 1];
    return std::string_view(m_chars).substr(begin, m_ends[i] - begin);
}

void ExtractReferences(const char* text, size_t size, size_t most, ReferenceList& out) {
    LinkCursor cursor(text, size);
    ExtractReferences(cursor, text ? text + size : nullptr, most, out);
}

void ExtractReferences(LinkCursor& cursor, const char* textEnd, size_t most, ReferenceList& out) {
    LinkMatch match;
    while (out.Count() < most && cursor.Next(match))
        if (YieldsReference(*match.rule))
            out.AddFound(match.pValue, match.pEnd, textEnd);
}
