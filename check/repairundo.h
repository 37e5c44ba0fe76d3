#pragma once

// Undo of a repair made: every repair written is kept, by its journal, in the user's state
// folder; undoing one puts each page it rewrote back to its old text byte for byte, moves the
// moved file or folder back, removes the page it left at the old place and the folders it
// made. Nothing is changed when a page it would touch has changed since.

#include "check/repair.h"
#include "check/repairjournal.h"

#include <cstdint>
#include <string>
#include <vector>

struct KeptRepair {
    std::string id;   // when it was made: YYYYMMDDTHHMMSSZ, "-2" and on for more in a second
    std::string path; // its journal
    JournalPlan plan;
};

// The repairs of `root` kept for undo, oldest first (only the `newest` ones); a journal that
// cannot be read is left out and named in `unreadable`.
std::vector<KeptRepair> KeptRepairs(const std::string& root,
                                    std::vector<std::string>* unreadable = nullptr,
                                    size_t newest = SIZE_MAX);

// How many repairs of one root are kept; the oldest beyond go.
constexpr size_t kKeptRepairs = 100;
void PruneKept(const std::string& root, size_t keep = kKeptRepairs);

// One line about a kept repair: its id, what it did and how many pages it rewrote.
std::string DescribeKept(const KeptRepair& kept);

// The plan that undoes `kept` where `root` stands now, for PlanDiff and ApplyPlan; empty with
// `error` when it cannot be undone exactly (a page changed since, the moved file is gone, the
// old place is taken). A page that holds its old text already is left out; a repair undone
// already (an undo stopped just before its journal went) gives a plan with nothing in it.
RepairPlan PlanUndo(const KeptRepair& kept, const std::string& root, std::string& error);
