#pragma once

// Files that tests read back and folder chains they build.

#include <cstddef>
#include <string>

// The whole content of the file at `path`; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// A chain of `levels` folders named `name` below `root`, each also holding an empty
// `page` when one is named. Made one level at a time relative to the level above, so that no
// call names a long path: chains may reach past the system's path limit.
void MakeFolderChain(const std::string& root, const std::string& name, size_t levels,
                     const char* page = nullptr);
