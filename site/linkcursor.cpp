#include "site/linkcursor.h"

#include "site/blockscan.h"
#include "site/paths.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

// Rows that share a keyword, start or end token share a slot, so each is searched once.
struct TokenSlots {
    int start[kLinkRuleCount];
    int end[kLinkRuleCount];
    const char* startToken[kLinkRuleCount];
    const char* endToken[kLinkRuleCount];
    size_t keyLength[kLinkRuleCount];
    // The rows whose keyword begins with a given byte pair, as a bit mask in table order:
    // most bytes of a page begin no keyword and cost one table lookup.
    uint8_t firstClass[256] = {};
    uint16_t rowsByPair[8][256] = {};

    static int SlotOf(const char* token, const char** tokens, int& count) {
        for (int i = 0; i < count; ++i)
            if (std::strcmp(tokens[i], token) == 0)
                return i;
        tokens[count] = token;
        return count++;
    }

    TokenSlots() {
        int starts = 0, ends = 0;
        uint8_t classes = 0;
        for (int r = 0; r < kLinkRuleCount; ++r) {
            start[r] = SlotOf(g_linkRules[r].pszStart, startToken, starts);
            end[r] = SlotOf(g_linkRules[r].pszEnd, endToken, ends);
            const auto* k = reinterpret_cast<const unsigned char*>(g_linkRules[r].pszKeyword);
            keyLength[r] = std::strlen(g_linkRules[r].pszKeyword);
            if (!firstClass[k[0]])
                firstClass[k[0]] = ++classes;
            rowsByPair[firstClass[k[0]]][k[1]] |= uint16_t(1u << r);
        }
    }
};

const TokenSlots& Slots() {
    static const TokenSlots kSlots;
    return kSlots;
}

} // namespace

LinkCursor::LinkCursor(const char* text, size_t length) : m_pText(text), m_nLength(length) {
    for (int i = 0; i < kMaxTokens; ++i)
        m_startAt[i] = m_endAt[i] = kUnknown;
}

namespace {

bool IsLetter(char c) {
    return c >= 'a' && c <= 'z';
}

// Whether the n bytes at p spell the lower-case `token` when A to Z are read as a to z.
bool EqualsFolded(const char* p, const char* token, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (LowerAscii(p[i]) != token[i])
            return false;
    return true;
}

} // namespace

size_t LinkCursor::Find(const char* token, size_t from) const {
    // The text is searched as written, without regard to ASCII case: the same answers as a
    // search of the text lower-cased.
    if (from >= m_nLength)
        return kNone;
    size_t n = std::strlen(token);
    const char* begin = m_pText + from;
    const char* end = m_pText + m_nLength;
    if (std::none_of(token, token + n, IsLetter)) {
        const void* at = n == 1 ? std::memchr(begin, token[0], size_t(end - begin))
                                : ::memmem(begin, size_t(end - begin), token, n);
        return at ? size_t(static_cast<const char*>(at) - m_pText) : kNone;
    }
    // Candidates for the first byte in either case, each list walked once.
    char first = token[0];
    char other = IsLetter(first) ? char(first - ('a' - 'A')) : first;
    auto next = [&](char c, const char* p) {
        const void* at = p < end ? std::memchr(p, c, size_t(end - p)) : nullptr;
        return at ? static_cast<const char*>(at) : end;
    };
    const char* lower = next(first, begin);
    const char* upper = other == first ? end : next(other, begin);
    for (;;) {
        const char* p = std::min(lower, upper);
        if (p == end || size_t(end - p) < n)
            return kNone;
        if (EqualsFolded(p + 1, token + 1, n - 1))
            return size_t(p - m_pText);
        if (p == lower)
            lower = next(first, p + 1);
        else
            upper = next(other, p + 1);
    }
}

size_t LinkCursor::FirstStart(int slot) {
    size_t& at = m_startAt[slot];
    if (at == kUnknown)
        at = Find(Slots().startToken[slot], 0);
    return at;
}

size_t LinkCursor::NextEnd(int slot, size_t from) {
    size_t& at = m_endAt[slot];
    if (at == kUnknown || (at != kNone && at < from))
        at = Find(Slots().endToken[slot], from);
    return at;
}

int LinkCursor::KeywordAt(size_t p) const {
    const TokenSlots& slots = Slots();
    const auto c0 = static_cast<unsigned char>(LowerAscii(m_pText[p]));
    const auto c1 = static_cast<unsigned char>(LowerAscii(m_pText[p + 1]));
    // Class 0 has no rows: no branch on the first byte alone.
    unsigned rows = slots.rowsByPair[slots.firstClass[c0]][c1];
    for (int r = 0; rows; ++r, rows >>= 1) {
        size_t n = slots.keyLength[r];
        const char* k = g_linkRules[r].pszKeyword;
        if ((rows & 1) && p + n <= m_nLength && EqualsFolded(m_pText + p + 2, k + 2, n - 2))
            return r;
    }
    return -1;
}

size_t LinkCursor::NextKeyword(size_t from, int& row) const {
    // The earliest position at or after `from` where any keyword begins; at one position the
    // row that comes first in the table wins. The vector scan skips the positions that cannot
    // begin one; each of its reads stays within the text.
    static const BlockScan kScan = FastestBlockScan();
    size_t p = from;
    if (kScan.mask) {
        for (; p + kScan.block + 2 <= m_nLength; p += kScan.block) {
            for (unsigned bits = kScan.mask(m_pText + p); bits; bits &= bits - 1) {
                size_t at = p + size_t(__builtin_ctz(bits));
                if ((row = KeywordAt(at)) >= 0)
                    return at;
            }
        }
    }
    for (; p + 1 < m_nLength; ++p)
        if ((row = KeywordAt(p)) >= 0)
            return p;
    return kNone;
}

bool LinkCursor::Next(LinkMatch& match) {
    const TokenSlots& slots = Slots();
    while (!m_bDone) {
        int row = -1;
        size_t best = NextKeyword(m_nPos, row);
        if (best == kNone) {
            m_bDone = true;
            break;
        }
        const LinkRule& rule = g_linkRules[row];
        size_t value = best + std::strlen(rule.pszKeyword);
        size_t start = FirstStart(slots.start[row]);
        size_t end = NextEnd(slots.end[row], best);
        if (value >= m_nLength)
            m_bDone = true; // the keyword ends the text
        else
            m_nPos = value + 1;
        if (start != kNone && start <= best && end != kNone) {
            match = {&rule, m_pText + value, m_pText + end};
            return true;
        }
    }
    return false;
}

const char* FindLastBefore(const char* text, const char* bound, const char* token) {
    const char* result = nullptr;
    for (const char* q = text;;) {
        const char* at = std::strstr(q, token);
        if (!at || at > bound)
            return result;
        result = at;
        q = at + 1;
    }
}
