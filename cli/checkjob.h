#pragma once

// One `--check` of the command line, made ready once and run as often as asked: a single run,
// or again after every change the watch sees.

#include "check/sitecheck.h"
#include "cli/options.h"

#include <iosfwd>
#include <string>

struct ScanState;

// The check's exit status when it could not run, or its report could not be written: not a
// fault of the site, so told from 1.
constexpr int kCheckCouldNotRun = 3;

class CheckJob {
public:
    // Reads the site's settings file and works out what to check and report. Returns -1 when
    // the job is ready, else the exit status of a check that can not run (its message on `err`).
    int Prepare(const ScanState& scan, ScanOptions options, std::ostream& err);

    // Checks the site: `progress` shows the progress line on `err`; the messages on pages that
    // can not be read go to `err` too, for every page or (`onlyNew`) only those not in `last`.
    SiteCheck Check(std::ostream& err, bool progress, const SiteCheck* last = nullptr);
    // Writes the report as the options ask, and the HTML page if one was asked for; returns
    // the exit status of the check.
    int Report(const SiteCheck& result, std::ostream& out, std::ostream& err) const;
    // Writes the HTML page, if one was asked for; false when it could not be written.
    bool WriteHtml(const SiteCheck& result, std::ostream& err) const;
    // The exit status the result gives.
    int Status(const SiteCheck& result) const;

    const std::string& Root() const { return m_root; }
    const std::string& Start() const { return m_start; }
    const std::string& HtmlPath() const { return m_htmlPath; }
    const ScanOptions& Options() const { return m_options; }
    // The reports the output shows for `result`: those chosen and those that fail it.
    ReportSet ReportsFor(const SiteCheck& result) const;
    CheckOptions& Settings() { return m_check; }

private:
    ScanOptions m_options;
    std::string m_root, m_start, m_htmlPath;
    std::string m_settingsPath; // the settings file read; empty: none
    CheckOptions m_check;
    bool m_ownReports = false; // the site's settings file chose the reports
};

// A path for a message on the terminal, control bytes shown as "?".
std::string ShownPath(std::string path);
// Makes a path absolute: a relative one is joined to the current folder as it stands.
std::string Absolute(const std::string& path);
std::string CurrentDirectory();
// Why the start file cannot be read as a page, as the system says it; empty when it can.
std::string CannotOpen(const std::string& path);
