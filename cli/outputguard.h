#pragma once

#include <string>
#include <string_view>

// True when writing an output to `path` would replace a file that tavisk did not write: an
// existing regular file (links followed, spelled as on disk) that does not begin with `ours`,
// the first bytes tavisk writes there. A file that cannot be read counts as foreign. A
// missing path, a device, a FIFO or /dev/stdout replace no file.
bool ReplacesForeignOutput(const std::string& path, std::string_view ours);
