#pragma once

// Repairs of a site's pages: what to rewrite, where, and why a reference is left. A plan is
// made from the stored bytes of each page and changes nothing until it is applied.

#include "check/sitecheck.h"

#include <cstddef>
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
    std::vector<PageEdits> pages; // only pages with something to change
    std::vector<LeftRef> left;
    size_t rewritten = 0; // references
};

// Every case trap that `check` found rewritten to the spelling on disk: only ASCII letters
// of the path part change. `root` ends in "/".
RepairPlan PlanCaseFix(const SiteCheck& check, const std::string& root);

// A unified diff of the plan, paths relative to `root`, that "patch -p0" there applies.
std::string PlanDiff(const RepairPlan& plan, const std::string& root);

struct ApplyOutcome {
    std::vector<std::string> written; // pages rewritten, in order
    std::string failed;               // the page whose write failed; empty when none did
    std::string error;
};

// Writes each page by a temporary file renamed over it, keeping its mode; stops at the first
// failure, so every page is either as it was or wholly rewritten.
ApplyOutcome ApplyPlan(const RepairPlan& plan);
