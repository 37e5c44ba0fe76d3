#pragma once

// The keyword table by which references are found in a lower-cased page.

#include <cstdint>

struct LinkRule {
    int32_t nType;          // 0 ends the table
    const char* pszKeyword; // searched for in the page text
    const char* pszStart;   // context start: must occur at or before the keyword
    const char* pszEnd;     // context end: must occur from the keyword on; bounds the value
};

// Twelve rows, then the ending row.
extern const LinkRule g_linkRules[13];
constexpr int kLinkRuleCount = 12;

// Rule types 1 to 7 yield a reference; any other type is matched and skipped.
inline bool YieldsReference(const LinkRule& rule) {
    return rule.nType >= 1 && rule.nType <= 7;
}
