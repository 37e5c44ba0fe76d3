#include "site/linkcursor.h"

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

    static int SlotOf(const char* token, const char** tokens, int& count) {
        for (int i = 0; i < count; ++i)
            if (std::strcmp(tokens[i], token) == 0)
                return i;
        tokens[count] = token;
        return count++;
    }

    TokenSlots() {
        int keys = 0, starts = 0, ends = 0;
        for (int r = 0; r < kLinkRuleCount; ++r) {
            key[r] = SlotOf(g_linkRules[r].pszKeyword, keyToken, keys);
            start[r] = SlotOf(g_linkRules[r].pszStart, startToken, starts);
            end[r] = SlotOf(g_linkRules[r].pszEnd, endToken, ends);
        }
    }
};

const TokenSlots& Slots() {
    static const TokenSlots slots;
    return slots;
}

} // namespace

LinkCursor::LinkCursor(const char* text, size_t length) : m_pText(text), m_nLength(length) {
    for (int i = 0; i < kMaxTokens; ++i)
        m_keyAt[i] = m_startAt[i] = m_endAt[i] = kUnknown;
}

size_t LinkCursor::Find(const char* token, size_t from) const {
    if (from >= m_nLength)
        return kNone;
    size_t n = std::strlen(token);
    const void* at = ::memmem(m_pText + from, m_nLength - from, token, n);
    return at ? size_t(static_cast<const char*>(at) - m_pText) : kNone;
}

size_t LinkCursor::NextKeyword(int slot) {
    size_t& at = m_keyAt[slot];
    if (at == kUnknown || (at != kNone && at < m_nPos))
        at = Find(Slots().keyToken[slot], m_nPos);
    return at;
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

bool LinkCursor::Next(LinkMatch& match) {
    const TokenSlots& slots = Slots();
    while (!m_bDone) {
        size_t best = kNone;
        int row = -1;
        for (int r = 0; r < kLinkRuleCount; ++r) {
            size_t at = NextKeyword(slots.key[r]);
            if (at < best) { // on a tie the earlier row keeps the match
                best = at;
                row = r;
            }
        }
        if (row < 0) {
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
