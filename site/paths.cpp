#include "site/paths.h"

#include "site/disk.h"

#include <algorithm>

void ToForwardSlashes(std::string& s) {
    std::replace(s.begin(), s.end(), '\\', '/');
}

void NormalizePath(std::string& s) {
    ToForwardSlashes(s);
    CollapseSlashes(s);
}

void CollapseSlashes(std::string& s, size_t from) {
    // Removing the first "/" of the first "//" until none is left collapses every run to one "/".
    auto end = std::unique(s.begin() + long(from), s.end(),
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
