#pragma once

#include "cli/checkreport.h"
#include "site/scanstate.h"
#include "sitemap/sitemapwriter.h"

#include <string>
#include <vector>

// Sarif, Junit and Github are formats of the check's reports only.
enum class OutputFormat { Tree, Tsv, Json, Sarif, Junit, Github };

struct ScanOptions {
    std::string startFile;
    std::string rootDir; // empty: the start file's folder
    int maxLink = kMaxLinkDefault;
    std::string startName = "index.htm";
    bool exploreFolders = false;
    bool shortestPaths = false; // --order shortest
    OutputFormat format = OutputFormat::Tree;
    bool quiet = false;
    bool sitemap = false;
    std::string sitemapPath; // empty: the root folder's SiteMap.html
    bool force = false;      // the site map may replace a file tavisk did not write
    std::string sitemapXml;  // base address of the pages for sitemap.xml; empty: none
    int absolute = 0;
    MapFilter filter;
    bool check = false;
    bool cleanUrls = false; // --clean-urls
    bool byPage = false;    // --by-page: the text report grouped by referring page
    bool watch = false;     // --watch: check again after every change, until interrupted
    ReportSet reports = {"broken", "anchors", "orphans", "case", "local", "unreadable"};
    // What fails the check (exit 1) when it lists anything; --fail-on none: nothing does.
    ReportSet failOn = {"broken", "anchors", "local", "unreadable"};
    std::vector<std::string> ignore;   // globs
    std::vector<std::string> siteUrls; // --site-url: the site's own addresses
    std::string htmlReport;            // empty: none
    // --external and its choices: the check's http and https addresses fetched.
    bool external = false;
    int externalJobs = 32;
    int externalTimeout = 30; // seconds for one request and its answer
    std::string externalCa;   // certificates trusted besides the system's
    bool externalFragments = false;
    std::string externalCache; // empty: the user's cache folder
    bool noExternalCache = false;
    long long externalMaxAge = 86400; // seconds
    std::string config;               // --config: the settings file; empty: found as usual
    bool noConfig = false;            // --no-config: no settings file
    std::string pathBase;             // --path-base: CI formats' paths relative to it; empty: cwd
    // Given on the command line, so that a site's settings file does not replace them.
    bool startNameGiven = false;
    bool reportsGiven = false;
    bool failOnGiven = false;
    int jobs = 0;                 // --jobs: threads reading pages; 0: the cores the process may use
    bool fix = false;             // --fix case
    bool move = false;            // --move OLD NEW
    bool write = false;           // --write, which belongs to --fix and --move
    std::string fixWhat;          // --fix's word: "case"
    std::string moveFrom, moveTo; // --move's OLD and NEW, as given
    bool undo = false;            // --undo [ID] ROOT_DIR
    bool list = false;            // --undo --list
    bool leaveStub = false;       // --move --leave-stub
    std::vector<std::string> undoWords; // --undo's words: [ID] ROOT_DIR or START_FILE
    bool help = false;
    bool version = false;
};

// --jobs N: a whole number from 1 to kMaxJobs.
constexpr int kMaxJobs = 256;

// Parses the command line (without the program name), of every mode: the scan, --check,
// --fix case and --move OLD NEW. On failure returns false and sets `error` to a message naming
// the bad argument.
bool ParseScanOptions(const std::vector<std::string>& args, ScanOptions& options,
                      std::string& error);

// tavisk-scan --help, made from the options' declarations.
std::string UsageText();
