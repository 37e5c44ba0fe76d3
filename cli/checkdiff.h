#pragma once

// What changed between two checks of one site: the findings of the second that the first did
// not have, and those of the first that are gone, each kept as a check of its own so that
// every report writer writes them as it writes a whole check.

#include "check/sitecheck.h"
#include "cli/checkreport.h"

#include <cstddef>

struct CheckDiff {
    SiteCheck gone, added;
    // Findings counted one per referrer of a target, one per orphan or unreadable page.
    size_t goneCount = 0, addedCount = 0;
    bool Empty() const { return goneCount == 0 && addedCount == 0; }
};

// Only the findings of `reports` count and are kept; the pages read are compared too.
CheckDiff DiffChecks(const SiteCheck& before, const SiteCheck& after, const ReportSet& reports);

// Findings of one report: one per referrer of a target, one per orphan or unreadable page.
size_t FindingCount(const SiteCheck& check, Report report);

// What a change did, in a line: "2 pages changed: 1 broken link fixed, 1 new". `changed`
// are the paths that changed; pages are named so when every one of them is a page.
std::string ChangeSummary(const std::vector<std::string>& changed, const CheckDiff& diff);
