#pragma once

// Repairs of a site's pages: what to rewrite, where, and why a reference is left. A plan is
// made from the stored bytes of each page and changes nothing until it is applied.

#include "check/sitecheck.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct Edit {
    size_t begin, end; // the stored bytes replaced
    std::string text;  // what replaces them
};

struct PageEdits {
    std::string page;        // as spelled on disk
    std::string stored;      // the page as it was read
    std::vector<Edit> edits; // in file order, never overlapping
    std::string Rewritten() const;
};

struct LeftRef {
    Referrer ref;
    std::string why;
};

struct RepairPlan {
    std::vector<PageEdits> pages; // only pages with something to change, where they stand now
    std::vector<LeftRef> left;
    size_t rewritten = 0; // references
    // A move: the file or folder `moveFrom` becomes `moveTo` (absolute, as on disk); both
    // empty for a case fix. The pages that move are edited at their old place.
    std::string moveFrom, moveTo;
    std::string root; // the root folder the plan was made for, ending in "/"
    // A move may leave at its old place a page that sends the reader on: its text.
    std::string stub;
    // An undo: the kept journal of the repair it undoes (removed once the undo is made; the
    // undo's own journal is not kept), the folders that repair made (removed after, when
    // empty, below the root), and the stub it left, taken away before the move back.
    std::string undoes;
    std::vector<std::string> dropFolders;
    std::string dropStub;
};

// Every case trap that `check` found rewritten to the spelling on disk: only ASCII letters
// of the path part change. The orphan pages and style sheets, which the check does not
// follow, are read for theirs too, as a move reads them. `root` ends in "/".
RepairPlan PlanCaseFix(const SiteCheck& check, const std::string& root);

// A move of the file or folder `from` to `to` (absolute paths as on disk, below `root`) and
// every reference rewritten; `error` says why not, and the plan is then empty.
//
// Every page the check read, and every orphan page and style sheet, is read again: each of
// its references that leads to `from` (or into it, for a folder) is made to lead to the same
// place below `to`, and each relative reference of a page that moves is made to lead where it
// led before. A reference that still leads to the right place from where its page will stand
// is not touched. A rewritten reference keeps its form (relative in the shortest "../" form
// from its page, or from the base href in force; root-relative; a file: address), its query
// and fragment, and the stored spelling of every path segment that names the same thing as
// before; a new name is percent-encoded where it needs to be.
// `options` are those the check ran with: a reference that only the site's addresses or its
// clean URLs make lead to what moves is listed as left.
RepairPlan PlanMove(const SiteCheck& check, const std::string& root, const std::string& from,
                    const std::string& to, std::string& error, const CheckOptions& options = {});

// A unified diff of the plan, paths relative to `root`, that "patch -p0" there applies. A move
// starts with a header line "Move: OLD NEW" (paths below the root, quoted as patch quotes
// them), which patch passes over: the diff edits the pages where they stand, the moved ones
// at their old place, so the move is made after the patch.
std::string PlanDiff(const RepairPlan& plan, const std::string& root);

struct ApplyOutcome {
    std::vector<std::string> written; // pages rewritten and left so, in order, where written
    std::string failed;               // the page or path whose write failed; empty when none did
    std::string error;
    // A move: true once the rename is done. When a move fails, the pages written before the
    // failure are put back as they were (`restored`) and the folders made for it removed;
    // a page that could not be put back stays in `written`.
    bool moved = false;
    std::vector<std::string> restored;
    // What was found of an earlier repair of the root that was cut short, and done about it.
    std::string recovered;
    // The signal (SIGINT, SIGTERM, SIGHUP) that stopped the write; it is raised again once
    // the site is whole, after the report.
    int stopped = 0;
    // The id under which the repair is kept for undo; empty when it is not kept.
    std::string keptId;
    // The move is made, but the page to leave at its old place could not be written.
    std::string stubError;
};

// Told what a repair stopped by a signal did, just before the signal ends the process.
using StopReport = std::function<void(const ApplyOutcome&)>;

// Writes each page by a temporary file renamed over it, keeping its owner, group, mode, access
// list and extended attributes; stops at the first failure, so every page is either as it was
// or wholly rewritten. Every open, create and rename goes through a handle on the root that
// follows no symbolic link, so a page or folder swapped for a link since the plan is refused.
// The root is locked while it runs, and a journal of the plan is synced first: a repair
// stopped by SIGINT, SIGTERM or SIGHUP rolls back (past the rename, finishes) before the
// signal ends the process, and one killed outright is settled by the next repair or check.
//
// A move is made in this order: NEW's missing folders are made; every page is rewritten, the
// pages that move at their old place; then OLD is renamed to NEW in one rename, which never
// replaces what stands there. A failure at any of these steps undoes the steps before it, so
// the site is either wholly moved or as it was, and every page is whole throughout.
ApplyOutcome ApplyPlan(const RepairPlan& plan, const StopReport& report = {});
