#pragma once

// The fixed head of the site map, and the test that tells a site map of ours from any other
// file before one is replaced. Plain C++ and POSIX; no Qt.

#include <string>

// Lines 1 to 5 of the site map, with line feeds (the writer's text mode turns them into CRLF).
std::string SiteMapHeader();

// True when writing a site map to `path` would replace a file that tavisk did not write: an
// existing regular file (symbolic links followed, the path spelled as on disk) whose first three
// lines are not the site map's. A file that cannot be read counts as foreign: nothing says it
// is ours. A missing path, a folder, a device, a FIFO or /dev/stdout replace no file, so they
// are not.
bool ReplacesForeignFile(const std::string& path);
