#pragma once

#include "cli/checkreport.h"

#include <iosfwd>
#include <string>

// The chosen reports as a SARIF 2.1.0 log: one rule per report, one result per finding with
// its page and line as the physical location, relative to the root as the base SITEROOT. A
// report listed in `failOn` gives results of level "error", external addresses "note", the
// rest "warning".
void WriteCheckSarif(const SiteCheck& check, const std::string& root, const ReportSet& reports,
                     const ReportSet& failOn, std::ostream& out);
