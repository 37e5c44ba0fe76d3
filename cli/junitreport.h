#pragma once

#include "cli/checkreport.h"

#include <iosfwd>
#include <string>

// The chosen reports as JUnit XML: one test suite, one test case per page read (and per orphan
// file), named by its path below the root, and one failure per finding on that file.
void WriteCheckJunit(const SiteCheck& check, const std::string& root, const ReportSet& reports,
                     std::ostream& out);
