#pragma once

// tavisk-scan --fix case: every case trap rewritten to the spelling on disk, shown as a diff
// or, with --write, applied.

#include <iosfwd>
#include <string>
#include <vector>

struct ScanState;

struct FixArgs {
    std::string what; // "case"
    bool write = false;
    std::string startFile, rootDir;
};

// Reads the arguments after "--fix"; false with `error` on bad usage.
bool ParseFixArgs(const std::vector<std::string>& args, FixArgs& fix, std::string& error);

// `scan` is prepared with the start file and root. Exit status: 0 when nothing is left to
// fix, 1 when something is, or a write failed.
int RunFix(const ScanState& scan, const FixArgs& fix, std::ostream& out, std::ostream& err);
