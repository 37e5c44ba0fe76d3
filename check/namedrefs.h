#pragma once

// The named character references a browser decodes (every name of the HTML table, 2125 of
// them), looked up without allocating. check/namedrefs.cpp is written by
// scripts/make-entities.py.

#include <cstddef>
#include <string_view>

struct NamedReference {
    char32_t first;
    char16_t second; // a second character, or 0
    bool legacy;     // also decoded without ";", as pages of old wrote it
};

// The reference `name` (without "&" and ";") stands for, in its case; nullptr when none.
const NamedReference* FindNamedReference(std::string_view name);

// No legacy name is longer.
constexpr size_t kLongestLegacyName = 6;
