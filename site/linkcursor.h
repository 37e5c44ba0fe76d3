#pragma once

// The keyword loop over one page's text, kept as a cursor so that the scan can leave it for a
// child page and come back. The keywords are found in one forward pass over the page; each
// context token's occurrence is found once and remembered, so a page costs a few passes in
// all, not one search per match. The text is read as written: keywords and tokens match
// without regard to ASCII case, as they would in the text lower-cased.

#include "site/linkrules.h"

#include <cstddef>

struct LinkMatch {
    const LinkRule* rule;
    const char* pValue; // just after the keyword
    const char* pEnd;   // first character of the context end
};

class LinkCursor {
public:
    // `text` holds `length` bytes, none of them zero; nothing after them is read.
    LinkCursor(const char* text, size_t length);

    // The next keyword occurrence whose context start and end both exist; false once the
    // extraction of the page has ended.
    bool Next(LinkMatch& match);

private:
    static constexpr size_t kNone = static_cast<size_t>(-1);
    static constexpr size_t kUnknown = static_cast<size_t>(-2);
    static constexpr int kMaxTokens = 12;

    size_t Find(const char* token, size_t from) const;
    size_t NextKeyword(size_t from, int& row) const;
    // The row whose keyword begins at p, or -1.
    int KeywordAt(size_t p) const;
    size_t FirstStart(int slot);
    size_t NextEnd(int slot, size_t from);

    const char* m_pText;
    size_t m_nLength;
    size_t m_nPos = 0;
    bool m_bDone = false;
    size_t m_startAt[kMaxTokens]; // first occurrence in the text, per distinct start token
    size_t m_endAt[kMaxTokens];   // last found occurrence, per distinct end token
};

// Position of the last occurrence of `token` that begins at or before `bound`, or null.
const char* FindLastBefore(const char* text, const char* bound, const char* token);
