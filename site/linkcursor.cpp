#include "site/linkcursor.h"

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <string_view>

namespace {

// Rows that share a keyword, start or end token share a slot, so each is searched once.
struct TokenSlots {
    int key[kLinkRuleCount];
    int start[kLinkRuleCount];
    int end[kLinkRuleCount];
    const char* keyToken[kLinkRuleCount];
    const char* startToken[kLinkRuleCount];
    const char* endToken[kLinkRuleCount];
    size_t keyLength[kLinkRuleCount];
    // The rows whose keyword begins with a given byte pair, as a bit mask in table order:
    // most bytes of a page begin no keyword and cost one table lookup.
    uint8_t firstClass[256] = {};
    uint16_t rowsByPair[8][256] = {};
    // The distinct first two bytes of the keywords.
    unsigned char pairs[kLinkRuleCount][2];
    int pairCount = 0;

    static int SlotOf(const char* token, const char** tokens, int& count) {
        for (int i = 0; i < count; ++i)
            if (std::strcmp(tokens[i], token) == 0)
                return i;
        tokens[count] = token;
        return count++;
    }

    TokenSlots() {
        int keys = 0, starts = 0, ends = 0;
        uint8_t classes = 0;
        for (int r = 0; r < kLinkRuleCount; ++r) {
            key[r] = SlotOf(g_linkRules[r].pszKeyword, keyToken, keys);
            start[r] = SlotOf(g_linkRules[r].pszStart, startToken, starts);
            end[r] = SlotOf(g_linkRules[r].pszEnd, endToken, ends);
            const auto* k = reinterpret_cast<const unsigned char*>(g_linkRules[r].pszKeyword);
            keyLength[r] = std::strlen(g_linkRules[r].pszKeyword);
            if (!firstClass[k[0]])
                firstClass[k[0]] = ++classes;
            if (!rowsByPair[firstClass[k[0]]][k[1]]) {
                pairs[pairCount][0] = k[0];
                pairs[pairCount][1] = k[1];
                ++pairCount;
            }
            rowsByPair[firstClass[k[0]]][k[1]] |= uint16_t(1u << r);
        }
    }
};

#if defined(__SSE2__)
// The distinct first and second bytes of the keywords, each broadcast to a vector.
struct SimdSets {
    __m128i first[kLinkRuleCount], second[kLinkRuleCount], third[kLinkRuleCount];
    int firstCount = 0, secondCount = 0, thirdCount = 0;

    static void Add(__m128i* set, int& count, unsigned char* seen, unsigned char c) {
        for (int i = 0; i < count; ++i)
            if (seen[i] == c)
                return;
        seen[count] = c;
        set[count++] = _mm_set1_epi8(char(c));
    }

    explicit SimdSets(const struct TokenSlots& slots);
};
#endif

const TokenSlots& Slots() {
    static const TokenSlots slots;
    return slots;
}

#if defined(__SSE2__)
SimdSets::SimdSets(const TokenSlots& slots) {
    unsigned char firsts[kLinkRuleCount], seconds[kLinkRuleCount], thirds[kLinkRuleCount];
    for (int r = 0; r < kLinkRuleCount; ++r) {
        const auto* k = reinterpret_cast<const unsigned char*>(g_linkRules[r].pszKeyword);
        Add(first, firstCount, firsts, k[0]);
        Add(second, secondCount, seconds, k[1]);
        Add(third, thirdCount, thirds, k[2]);
    }
    (void)slots;
}
#endif

} // namespace

LinkCursor::LinkCursor(const char* text, size_t length) : m_pText(text), m_nLength(length) {
    for (int i = 0; i < kMaxTokens; ++i)
        m_startAt[i] = m_endAt[i] = kUnknown;
}

size_t LinkCursor::Find(const char* token, size_t from) const {
    if (from >= m_nLength)
        return kNone;
    size_t n = std::strlen(token);
    const void* at = n == 1 ? std::memchr(m_pText + from, token[0], m_nLength - from)
                            : ::memmem(m_pText + from, m_nLength - from, token, n);
    return at ? size_t(static_cast<const char*>(at) - m_pText) : kNone;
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
    const auto* t = reinterpret_cast<const unsigned char*>(m_pText);
    // Class 0 has no rows: no branch on the first byte alone.
    unsigned rows = slots.rowsByPair[slots.firstClass[t[p]]][t[p + 1]];
    for (int r = 0; rows; ++r, rows >>= 1) {
        size_t n = slots.keyLength[r];
        const char* k = g_linkRules[r].pszKeyword;
        if ((rows & 1) && p + n <= m_nLength && m_pText[p + 2] == k[2] &&
            std::memcmp(m_pText + p + 3, k + 3, n - 3) == 0)
            return r;
    }
    return -1;
}

size_t LinkCursor::NextKeyword(size_t from, int& row) const {
    // The earliest position at or after `from` where any keyword begins; at one position the
    // row that comes first in the table wins.
    size_t p = from;
#if defined(__SSE2__)
    // Sixteen positions at a time: only those whose first byte can begin a keyword and whose
    // second and third bytes can follow are looked at. Each block reads 18 bytes, within the
    // text and its terminating zero.
    static const SimdSets sets(Slots());
    for (; p + 17 <= m_nLength; p += 16) {
        __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_pText + p));
        __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_pText + p + 1));
        __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_pText + p + 2));
        __m128i a = _mm_setzero_si128(), b = _mm_setzero_si128(), c = _mm_setzero_si128();
        for (int i = 0; i < sets.firstCount; ++i)
            a = _mm_or_si128(a, _mm_cmpeq_epi8(first, sets.first[i]));
        for (int i = 0; i < sets.secondCount; ++i)
            b = _mm_or_si128(b, _mm_cmpeq_epi8(second, sets.second[i]));
        for (int i = 0; i < sets.thirdCount; ++i)
            c = _mm_or_si128(c, _mm_cmpeq_epi8(third, sets.third[i]));
        __m128i hits = _mm_and_si128(a, _mm_and_si128(b, c));
        for (unsigned mask = unsigned(_mm_movemask_epi8(hits)); mask; mask &= mask - 1) {
            size_t at = p + size_t(__builtin_ctz(mask));
            if ((row = KeywordAt(at)) >= 0)
                return at;
        }
    }
#endif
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
