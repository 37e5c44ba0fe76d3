#pragma once

#include <string>
#include <string_view>

// Cleans a value copied from a page into the reference text: quotes and "=" become spaces,
// backslashes "/", and only the first space-separated word is kept, trimmed.
std::string CleanLinkText(std::string_view s);

// Longest value copy of one reference.
constexpr size_t kMaxValueCopy = 5000;

// Builds the tree from the scan state: 1 when a root was built, 0 when the budget refused it.
int ScanSite();

// The root's reference text: the start file's name after its last "/".
std::string RootReference(const std::string& strStartFile);
