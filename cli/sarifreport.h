#pragma once

#include "cli/checkreport.h"

#include <iosfwd>
#include <string>

// The chosen reports as a SARIF 2.1.0 log for code scanning: one rule per report, with its help,
// and one result per finding with its page, line and column as the physical location. A file
// below `base` (an absolute folder ending in "/", where the workflow checks the repository
// out) is named by its path relative to it, which is how code scanning finds it in the
// repository; any other keeps its file: URI. A report listed in `failOn` gives results of
// level "error", external addresses "note", the rest "warning".
void WriteCheckSarif(const SiteCheck& check, const std::string& root, const ReportSet& reports,
                     const ReportSet& failOn, const std::string& base, std::ostream& out);

// The file: URI of an absolute path, or its path relative to `base` as a URI reference when
// it lies below that folder.
std::string ArtifactUri(const std::string& path, const std::string& base);
