#include "site/paths.h"

#include "site/disk.h"

#include <algorithm>
#include <cstring>

void ToForwardSlashes(std::string& s, size_t from) {
    // Most paths hold no backslash: a vector search finds that out in a few steps.
    char* end = s.data() + s.size();
    for (char* p = s.data() + std::min(from, s.size());
         (p = static_cast<char*>(std::memchr(p, '\\', size_t(end - p))));)
        *p++ = '/';
}

void NormalizePath(std::string& s) {
    ToForwardSlashes(s);
    CollapseSlashes(s);
}

void CollapseSlashes(std::string& s, size_t from) {
    // Removing the first "/" of the first "//" until none is left collapses every run to one "/".
    // Most paths have none: the search for the first decides, and only the rest is rewritten.
    size_t first = s.find("//", from);
    if (first == std::string::npos)
        return;
    auto end = std::unique(s.begin() + long(first), s.end(),
                           [](char a, char b) { return a == '/' && b == '/'; });
    s.erase(end, s.end());
}

bool FileExists(const std::string& path) {
    return disk::Exists(path);
}

void ToLowerAscii(char* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        p[i] = LowerAscii(p[i]);
}

void ToLowerAscii(std::string& s) {
    ToLowerAscii(s.data(), s.size());
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

std::string FolderOf(const std::string& path) {
    return path.substr(0, path.rfind('/') + 1);
}
