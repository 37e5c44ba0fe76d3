#pragma once

#include <string>
#include <string_view>

// Every backslash from position `from` on becomes "/", in place.
void ToForwardSlashes(std::string& s, size_t from = 0);

// Backslashes become "/", then every run of "/" collapses to one, in place.
void NormalizePath(std::string& s);

// Every run of "/" in s from position `from` on collapses to one "/", in place.
void CollapseSlashes(std::string& s, size_t from = 0);

// The folder part of a path, up to and with its last "/"; empty when it has none.
std::string FolderOf(const std::string& path);

// True when the path names an existing file or folder (through the disk layer).
bool FileExists(const std::string& path);

// Lower-cases the letters A to Z only; every other byte stays as it is.
void ToLowerAscii(std::string& s);
void ToLowerAscii(char* p, size_t n);
inline char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);
