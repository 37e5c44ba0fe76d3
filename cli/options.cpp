#include "cli/options.h"

#include "cli/checkreport.h"
#include "sitemap/sitemapxml.h"

#include <charconv>

const char* const kUsageText =
    "Usage: tavisk-scan [options] START_FILE [ROOT_DIR]\n"
    "Scans the site from START_FILE, following every reference depth first, and prints the tree.\n"
    "ROOT_DIR defaults to the folder of START_FILE.\n"
    "\n"
    "Options:\n"
    "  --max-link N        stop after N links (1 to 10000000; default 10000)\n"
    "  --start-name NAME   start file looked for in folders (default index.htm)\n"
    "  --explore-folders   list every folder met, not only those holding the start file\n"
    "  --format FORMAT     tree (default), tsv or json; with --check text (default), json,\n"
    "                      sarif (SARIF 2.1.0), junit (JUnit XML) or github (GitHub Actions\n"
    "                      annotations)\n"
    "  --quiet             no progress line and no messages on stderr\n"
    "  --sitemap[=PATH]    write the HTML site map to PATH (default: SiteMap.html in ROOT_DIR)\n"
    "  --sitemap-xml URL   write sitemap.xml in ROOT_DIR for search engines: every page\n"
    "                      reached, addressed under URL (http or https); more than 50000\n"
    "                      pages go into sitemap-N.xml files that sitemap.xml lists\n"
    "  --force             let --sitemap and --sitemap-xml replace a file that tavisk\n"
    "                      did not write\n"
    "  --absolute          link the site map's entries by full path\n"
    "  --no-folders, --no-external, --no-pictures, --no-indoc, --no-other\n"
    "                      leave those kinds out of the site map\n"
    "  --check             check the site instead: broken links with every referrer, missing\n"
    "                      anchors, orphans, case traps (pages read as a browser reads them)\n"
    "  --report LIST       the check's reports: broken,anchors,orphans,case,external,\n"
    "                      unreadable (default all but external)\n"
    "  --fail-on LIST      exit 1 when any of these reports is not empty\n"
    "  --ignore GLOB       leave targets that match GLOB out of every report, and do not read\n"
    "                      them; matched against the path below ROOT_DIR, or the address;\n"
    "                      \"*\" matches \"/\" too (repeatable)\n"
    "  --html-report PATH  also write the check's reports as an HTML page to PATH\n"
    "  --help              show this help\n"
    "  --version           show the version\n"
    "\n"
    "Exit status:\n"
    "  0 for a complete scan, 1 when a page could not be opened or the link limit cut the scan\n"
    "  short, 2 for bad usage or a bad tavisk-check.toml. With --check: 1 when a --fail-on\n"
    "  report is not empty, when a page could not be read, or when the start file or the HTML\n"
    "  report could not be read or written.\n"
    "\n"
    "Files:\n"
    "  With --check, tavisk-check.toml in ROOT_DIR holds the site's own settings, in TOML:\n"
    "  ignore (a glob or an array of globs), fail-on and report (\"broken,case\" or\n"
    "  [\"broken\", \"case\"]) and start-name (a string). An option given on the command line\n"
    "  replaces the file's value; an unknown key or a bad value stops with its line.\n";

namespace {

bool ParseCount(const std::string& text, int& value) {
    long long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < 1 || v > kMaxLinkLimit)
        return false;
    value = int(v);
    return true;
}

bool ParseFormat(const std::string& text, OutputFormat& format) {
    if (text == "tree")
        format = OutputFormat::Tree;
    else if (text == "tsv")
        format = OutputFormat::Tsv;
    else if (text == "json")
        format = OutputFormat::Json;
    else if (text == "sarif")
        format = OutputFormat::Sarif;
    else if (text == "junit")
        format = OutputFormat::Junit;
    else if (text == "github")
        format = OutputFormat::Github;
    else
        return false;
    return true;
}

// The site map box that a --no-KIND option clears, or null.
int* FilterBox(const std::string& name, ScanOptions& options) {
    MapFilter& f = options.filter;
    if (name == "--no-folders")
        return &f.m_bFolders;
    if (name == "--no-external")
        return &f.m_bExternal;
    if (name == "--no-pictures")
        return &f.m_bPictures;
    if (name == "--no-indoc")
        return &f.m_bInDoc;
    if (name == "--no-other")
        return &f.m_bOther;
    return nullptr;
}

} // namespace

bool ParseScanOptions(const std::vector<std::string>& args, ScanOptions& options,
                      std::string& error) {
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
                error = "unknown option '" + arg + "'";
                return false;
            }
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg, value;
        bool hasValue = false;
        if (size_t eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            hasValue = true;
        }
        auto takeValue = [&]() {
            if (hasValue)
                return true;
            if (i + 1 >= args.size()) {
                error = "option '" + name + "' needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };
        auto noValue = [&]() {
            if (hasValue)
                error = "option '" + name + "' takes no value";
            return !hasValue;
        };
        if (name == "--max-link") {
            if (!takeValue())
                return false;
            if (!ParseCount(value, options.maxLink)) {
                error = "--max-link must be a whole number from 1 to 10000000, not '" + value + "'";
                return false;
            }
        } else if (name == "--start-name") {
            if (!takeValue())
                return false;
            if (value.empty()) {
                error = "--start-name must not be empty";
                return false;
            }
            options.startName = value;
            options.startNameGiven = true;
        } else if (name == "--format") {
            if (!takeValue())
                return false;
            if (!ParseFormat(value, options.format)) {
                error =
                    "--format must be tree, tsv, json, sarif, junit or github, not '" + value + "'";
                return false;
            }
        } else if (name == "--report" || name == "--fail-on") {
            if (!takeValue())
                return false;
            ReportSet parsed;
            std::string bad;
            if (!ParseReports(value, parsed, bad)) {
                error = name +
                        " knows broken, anchors, orphans, case, external and unreadable, not '" +
                        bad + "'";
                return false;
            }
            (name == "--report" ? options.reports : options.failOn) = parsed;
            (name == "--report" ? options.reportsGiven : options.failOnGiven) = true;
        } else if (name == "--ignore" || name == "--html-report") {
            if (!takeValue())
                return false;
            if (value.empty()) {
                error = name + " needs a value";
                return false;
            }
            if (name == "--ignore")
                options.ignore.push_back(value);
            else
                options.htmlReport = value;
        } else if (name == "--check") {
            if (!noValue())
                return false;
            options.check = true;
        } else if (name == "--sitemap") {
            options.sitemap = true;
            if (hasValue && value.empty()) {
                error = "--sitemap= needs a path";
                return false;
            }
            options.sitemapPath = value;
        } else if (int* box = FilterBox(name, options)) {
            if (!noValue())
                return false;
            *box = 0;
        } else if (name == "--absolute") {
            if (!noValue())
                return false;
            options.absolute = 1;
        } else if (name == "--sitemap-xml") {
            if (!takeValue())
                return false;
            if (!ValidSitemapBase(value)) {
                error = "--sitemap-xml needs an http or https address, not '" + value + "'";
                return false;
            }
            options.sitemapXml = value;
        } else if (name == "--force") {
            if (!noValue())
                return false;
            options.force = true;
        } else if (name == "--explore-folders" || name == "--quiet" || name == "--help" ||
                   name == "--version") {
            if (!noValue())
                return false;
            bool& flag = name == "--explore-folders" ? options.exploreFolders
                         : name == "--quiet"         ? options.quiet
                         : name == "--help"          ? options.help
                                                     : options.version;
            flag = true;
        } else {
            error = "unknown option '" + name + "'";
            return false;
        }
    }
    if (options.help || options.version)
        return true;
    if (!options.check &&
        (!options.ignore.empty() || !options.htmlReport.empty() || !options.failOn.empty())) {
        error = "--ignore, --html-report and --fail-on belong to --check";
        return false;
    }
    if (options.force && !options.sitemap && options.sitemapXml.empty()) {
        error = "--force belongs to --sitemap and --sitemap-xml";
        return false;
    }
    if (options.check && !options.sitemapXml.empty()) {
        error = "--sitemap-xml belongs to the scan, not to --check";
        return false;
    }
    if (!options.check &&
        (options.format == OutputFormat::Sarif || options.format == OutputFormat::Junit ||
         options.format == OutputFormat::Github)) {
        error = "--format sarif, junit and github belong to --check";
        return false;
    }
    if (positional.empty()) {
        error = "missing START_FILE";
        return false;
    }
    if (positional.size() > 2) {
        error = "unexpected argument '" + positional[2] + "'";
        return false;
    }
    if (positional[0].empty()) {
        error = "START_FILE must not be empty";
        return false;
    }
    options.startFile = positional[0];
    if (positional.size() == 2) {
        if (positional[1].empty()) {
            error = "ROOT_DIR must not be empty";
            return false;
        }
        options.rootDir = positional[1];
    }
    return true;
}
