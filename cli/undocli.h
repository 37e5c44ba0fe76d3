#pragma once

// tavisk-scan --undo [ID] ROOT: the last repair of a site (or the one named), shown as a diff
// or, with --write, undone; --undo --list ROOT: the repairs kept.

#include <iosfwd>
#include <string>
#include <vector>

struct FixArgs;

// The words after --undo: [ID] ROOT_DIR or START_FILE (--list: the path only).
bool ParseUndoArgs(const std::vector<std::string>& words, FixArgs& fix, std::string& error);

// `root` is the site's root folder, ending in "/". Exit status: 0 when listed, shown or
// undone; 1 when a write failed; 2 when there is nothing to undo or it cannot be undone.
int RunUndo(const std::string& root, const FixArgs& fix, std::ostream& out, std::ostream& err);
