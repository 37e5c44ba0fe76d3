#pragma once

#include "cli/checkreport.h"

#include <iosfwd>
#include <string>

// The chosen reports as GitHub Actions workflow commands, one annotation per finding:
// "::error file=PATH,line=N,title=...::message". A report listed in `failOn` gives errors,
// external addresses notices, the rest warnings. PATH is relative to `workspace` (the folder
// the workflow runs in) when the file lies below it.
void WriteCheckGithub(const SiteCheck& check, const std::string& root, const ReportSet& reports,
                      const ReportSet& failOn, const std::string& workspace, std::ostream& out);
