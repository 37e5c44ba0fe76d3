#pragma once

#include "check/sitecheck.h"

#include <iosfwd>
#include <set>
#include <string>

// The reports a check can print: "broken", "anchors", "orphans", "case", "external",
// "unreadable".
using ReportSet = std::set<std::string>;

// Parses "broken,case" into a set; false names the unknown word in `bad`.
bool ParseReports(const std::string& list, ReportSet& reports, std::string& bad);

// The chosen reports as text, grouped, paths below the root written relative to it.
void WriteCheckText(const SiteCheck& check, const std::string& root, const ReportSet& reports,
                    std::ostream& out);

// The chosen reports as JSON: the program's version, the root, the pages read and each
// report's total, then one member per report; paths as on disk.
void WriteCheckJson(const SiteCheck& check, const std::string& root, const ReportSet& reports,
                    std::ostream& out);

// How many entries a report has.
size_t ReportSize(const SiteCheck& check, const std::string& report);

// True when any of the listed reports is not empty.
bool AnyFound(const SiteCheck& check, const ReportSet& reports);
