#pragma once

#include <string>
#include <string_view>

// Cleans a value copied from a page into the reference text: quotes and "=" become spaces,
// backslashes "/", and only the first space-separated word is kept, trimmed.
std::string CleanLinkText(std::string_view s);
// The word CleanLinkText keeps, as it stands in `s`: backslashes not yet turned.
std::string_view CleanedWord(std::string_view s);

// Longest value copy of one reference.
constexpr size_t kMaxValueCopy = 5000;

// The value copied for a reference found at pValue: up to and including the first character
// of the context end at pEnd when that is near enough, else the first kMaxValueCopy characters
// (fewer where the text ends). `pTextEnd`: the end of the page's text, or null to stop at the
// first zero.
std::string_view ValueCopy(const char* pValue, const char* pEnd, const char* pTextEnd);

// Builds the tree from the scan state: 1 when a root was built, 0 when the budget refused it.
int ScanSite();

// The root's reference text: the start file's name after its last "/".
std::string RootReference(const std::string& strStartFile);
