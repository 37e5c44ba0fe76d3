#pragma once

// A repair's pages brought wholly to one side of its journal: back to their old text (a
// repair that failed or was stopped before its rename) or on to their new one (after it).
// Only a page whose text is the journal's other side is written; one that holds neither was
// changed by someone else since, and is left as it is.

#include "check/pagereplace.h"
#include "check/repairjournal.h"

#include <string>
#include <vector>

struct Settled {
    std::vector<std::string> written; // rewritten to the side asked for
    std::vector<std::string> stale;   // holding neither side's text, left as they are
    std::vector<std::string> failed;  // holding the other side still: the write failed
};

// Every page of `plan` to its new text (`forward`) or its old one, where it stands now (below
// the move's new place once `moved`). The temporary files the journal names are removed, and
// going back, the folders it made.
Settled SettleJournal(const BeneathRoot& root, const JournalPlan& plan, bool forward, bool moved,
                      const TempNote& note);

// The path below the root where `rel` stands once the plan's move is made.
std::string MovedRel(const JournalPlan& plan, const std::string& rel);

// True when a journal of a repair of `root` is there; nothing is made to look.
bool HasJournal(const std::string& root);

// Finishes or rolls back a repair of `root` that its journal says was cut short, and removes
// the journal. The caller holds the root's lock. False when there was nothing to do; else
// `said` tells what was done, as a sentence.
bool RecoverRepair(const std::string& root, std::string& said);
