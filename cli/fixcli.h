#pragma once

// tavisk-scan --fix case: every case trap rewritten to the spelling on disk; tavisk-scan
// --move OLD NEW: a file or folder moved with every reference to it rewritten. Each is shown
// as a diff or, with --write, applied.

#include <iosfwd>
#include <string>
#include <vector>

struct ScanState;

struct FixArgs {
    std::string what; // "case", "move" or "undo"
    bool write = false;
    bool leaveStub = false;       // a move: a page left at OLD that sends the reader on
    bool force = false;           // a move: NEW may differ only in case from a name beside it
    bool list = false;            // an undo: the repairs kept are listed
    std::string undoId;           // an undo: the repair named; empty for the last
    std::string moveFrom, moveTo; // as given: relative to the current folder, or absolute
    std::string startFile, rootDir;
    bool quiet = false;                  // no summary on stderr
    std::string startName = "index.htm"; // what a folder link is satisfied by
    bool startNameGiven = false;         // else the site's settings file may name another
    int jobs = 0;                        // threads reading pages; 0: the cores the process may use
};

// A repair of `root` that a kill cut short is rolled back or finished, by its journal, and
// what was done is said on `err`; nothing happens while another repair of it runs.
void SettleCutShortRepair(const std::string& root, std::ostream& err);

// `scan` is prepared with the start file and root. Exit status: 0 when nothing is left to
// fix, 1 when something is, or a write failed; 2 for a move that cannot be made.
int RunFix(const ScanState& scan, const FixArgs& fix, std::ostream& out, std::ostream& err);
