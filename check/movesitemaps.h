#pragma once

// What search engines read of a site's addresses, kept up with a move: the entries of a
// sitemap.xml (and its parts, sitemap-N.xml) that name the moved file or something inside the
// moved folder are rewritten when tavisk wrote the file, and listed as left when it did not;
// the rules of robots.txt that name the old address are listed, never rewritten, since what
// a rule should cover after the move is the webmaster's choice.

#include "check/repair.h"

// Adds those edits and those left references to `plan`, a move (`moveFrom`, `moveTo` and
// `root` set).
void PlanSearchFilesOfMove(RepairPlan& plan);
