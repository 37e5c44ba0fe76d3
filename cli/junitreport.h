#pragma once

#include "cli/checkreport.h"

#include <iosfwd>
#include <string>

// The chosen reports as JUnit XML, one test suite: one test case per finding, named by its
// file below the root, line, column and what is wrong, that fails (<failure>) when its report
// is listed in `failOn` and is <skipped> with the finding as its reason otherwise; and one
// passing test case per page read without a finding. Each case holds at most one result, so
// every reader counts tests, failures and skipped alike. The file attribute is the path
// relative to `base` (an absolute folder ending in "/") when below it, else the absolute path.
void WriteCheckJunit(const SiteCheck& check, const std::string& root, const ReportSet& reports,
                     const ReportSet& failOn, const std::string& base, std::ostream& out);
