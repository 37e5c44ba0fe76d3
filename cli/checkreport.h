#pragma once

#include "check/sitecheck.h"

#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <vector>

// Every report a check can print, in the order the reports are written.
// The two of the fetch (--external) come last, so that the others keep their places.
enum class Report {
    Broken,
    Anchors,
    Orphans,
    Case,
    External,
    Local,
    Unreadable,
    Markup,
    ExternalBroken,
    Redirected
};

struct ReportName {
    Report report;
    const char* name; // on the command line and in every output
};

inline constexpr ReportName kReportNames[] = {
    {Report::Broken, "broken"},
    {Report::Anchors, "anchors"},
    {Report::Orphans, "orphans"},
    {Report::Case, "case"},
    {Report::External, "external"},
    {Report::Local, "local"},
    {Report::Unreadable, "unreadable"},
    {Report::Markup, "markup"},
    {Report::ExternalBroken, "external-broken"},
    {Report::Redirected, "redirected"},
};

// The chosen reports, by name.
using ReportSet = std::set<std::string>;

// Every report a check can print.
ReportSet AllReports();

// Parses "broken,case" into a set; false names the unknown word in `bad`.
bool ParseReports(const std::string& list, ReportSet& reports, std::string& bad);

// The chosen reports as text, grouped, paths below the root written relative to it.
void WriteCheckText(const SiteCheck& check, const std::string& root, const ReportSet& reports,
                    std::ostream& out);

// The same findings grouped by referring page, in the order of the pages' paths: each page,
// then per finding its line, report, target and the reference as written. Orphans and pages
// that could not be read have no referring page; when chosen they follow as in the text report.
void WriteCheckByPage(const SiteCheck& check, const std::string& root, const ReportSet& reports,
                      std::ostream& out);

// One finding of a referring page.
struct PageFinding {
    int line;
    Report report;
    std::string target; // as the report keys it: a path as on disk, an address, "empty source"
    std::string text;   // the reference as written
};

// The findings of the chosen reports by referring page (as spelled on disk), each page's in
// the order of their lines, then of the reports.
std::map<std::string, std::vector<PageFinding>> FindingsByPage(const SiteCheck& check,
                                                               const ReportSet& reports);

// The name of a report, as on the command line.
const char* ReportNameOf(Report report);

// How the JSON report gives paths: below the root, as the text report does, with the bytes in
// hex beside a name that is no UTF-8 ("pathHex" beside "path"); or as spelled on disk, for a
// reader that opens them.
enum class JsonPaths { BelowRoot, OnDisk };

// The version of the JSON report's shape, raised when a member changes meaning or goes away.
constexpr int kCheckJsonFormat = 1;

// The chosen reports as JSON: the program's version, the shape's version ("format"), the
// root, the settings file read (null: none), the pages read and each report's total, then one
// member per report.
void WriteCheckJson(const SiteCheck& check, const std::string& root, const ReportSet& reports,
                    std::ostream& out, JsonPaths paths = JsonPaths::BelowRoot,
                    const std::string& settingsFile = std::string());

// How many entries a report has.
size_t ReportSize(const SiteCheck& check, Report report);
size_t ReportSize(const SiteCheck& check, const std::string& report);

// True when any of the listed reports is not empty.
bool AnyFound(const SiteCheck& check, const ReportSet& reports);
