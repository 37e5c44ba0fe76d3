#include "cli/options.h"

#include "check/browsertarget.h"
#include "cli/checkreport.h"
#include "sitemap/sitemapxml.h"

#include <charconv>

const char* const kUsageText =
    "Usage: tavisk-scan [options] START_FILE [ROOT_DIR]\n"
    "Scans the site from START_FILE, following every reference, and prints the tree.\n"
    "ROOT_DIR defaults to the folder of START_FILE.\n"
    "\n"
    "Options:\n"
    "  --max-link N        stop after N links (1 to 10000000; default 10000)\n"
    "  --start-name NAME   start file looked for in folders (default index.htm)\n"
    "  --explore-folders   list every folder met, not only those holding the start file\n"
    "  --order ORDER       depth (default): each page read as soon as it is met; shortest:\n"
    "                      pages read breadth first, each under its shortest click path\n"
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
    "                      local,unreadable,markup (default all but external and markup)\n"
    "  --fail-on LIST      exit 1 when any of these reports is not empty\n"
    "  --ignore GLOB       leave targets that match GLOB out of every report, and do not read\n"
    "                      them; matched against the path below ROOT_DIR, or the address;\n"
    "                      \"*\" matches \"/\" too (repeatable)\n"
    "  --by-page           with --check: the text report's findings grouped by referring\n"
    "                      page, in the order of the pages' paths: under each page one line\n"
    "                      per finding with its line, report, target and the reference as\n"
    "                      written; orphans and unreadable pages follow as usual\n"
    "  --html-report PATH  also write the check's reports as an HTML page to PATH, with the\n"
    "                      external addresses unless --report chose, and a view by page\n"
    "  --site-url URL      the address the site is published under (http or https):\n"
    "                      links below it are checked as the files below ROOT_DIR; scheme\n"
    "                      and host match in any case, the path as written; give http and\n"
    "                      https both if the site answers on both (repeatable)\n"
    "  --clean-urls        a link to about or about/ is satisfied by about.html, as static\n"
    "                      hosts serve it (then about/index.html)\n"
    "  --fix case          rewrite every case trap to the spelling on disk (only the case of\n"
    "                      ASCII letters in the path changes); prints a diff that patch -p0\n"
    "                      applies in ROOT_DIR, and a summary; exit 0 when nothing is left,\n"
    "                      1 when something is, 2 for bad usage\n"
    "  --move OLD NEW      move or rename the file or folder OLD to NEW (paths as the shell\n"
    "                      gives them, both below ROOT_DIR; NEW must not exist, its folders\n"
    "                      are made) and rewrite every reference to OLD or into it, and every\n"
    "                      relative reference of the pages moved, in every page and style\n"
    "                      sheet of the site, orphans too; each keeps its form, query and\n"
    "                      fragment; prints a diff that patch -p0 applies in ROOT_DIR before\n"
    "                      the move its first line names, and a summary; exit 0 when every\n"
    "                      reference can be rewritten, 1 when one is left, 2 when the move\n"
    "                      can not be made\n"
    "  --write             with --fix or --move: apply the change, each page through a\n"
    "                      temporary file; a move that fails part way is undone whole;\n"
    "                      the repair is kept for --undo\n"
    "  --undo [ID] ROOT_DIR\n"
    "                      show (with --write: make) the undo of the last repair of the\n"
    "                      site in ROOT_DIR (or a file in it), or of repair ID: every page\n"
    "                      back byte for byte, the move reversed; refused, changing nothing,\n"
    "                      when a page it touches changed since; --undo --list ROOT_DIR\n"
    "                      shows the repairs kept\n"
    "  --leave-stub        with --move of a page: leave a page at OLD that sends readers on\n"
    "                      to NEW (refresh, link, rel=canonical, noindex)\n"
    "  --help              show this help\n"
    "  --version           show the version\n"
    "\n"
    "Exit status:\n"
    "  0 for a complete scan, 1 when a page could not be opened or the link limit cut the scan\n"
    "  short, 2 for bad usage or a bad tavisk-check.toml. With --check: 0 when no --fail-on\n"
    "  report lists anything, 1 when one does (it is printed, named by --report or not) or a\n"
    "  page could not be read, 2 for bad usage (also --format tsv or --sitemap with the\n"
    "  check), 3 when the check could not run (the start file is missing or unreadable) or\n"
    "  the HTML report could not be written.\n"
    "\n"
    "Files:\n"
    "  With --check, tavisk-check.toml in ROOT_DIR holds the site's own settings, in TOML:\n"
    "  ignore (a glob or an array of globs), fail-on and report (\"broken,case\" or\n"
    "  [\"broken\", \"case\"]), start-name (a string) and site-url (an address or an array\n"
    "  of addresses). An option given on the command line replaces the file's value; an\n"
    "  unknown key or a bad value stops with its line.\n";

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

// How an option takes its value: none; the rest of "--name=value" or else the next argument;
// or only the rest of "--name=value", which must then not be empty.
enum class Takes { Nothing, Value, Attached };

// Applies one option to `o`; false with `error` set when its value is bad.
using ApplyOption = bool (*)(const std::string& name, const std::string& value, ScanOptions& o,
                             std::string& error);

struct OptionRow {
    const char* name;
    Takes takes;
    ApplyOption apply;
};

bool SetMaxLink(const std::string&, const std::string& value, ScanOptions& o, std::string& error) {
    if (ParseCount(value, o.maxLink))
        return true;
    error = "--max-link must be a whole number from 1 to 10000000, not '" + value + "'";
    return false;
}

bool SetStartName(const std::string&, const std::string& value, ScanOptions& o,
                  std::string& error) {
    if (value.empty()) {
        error = "--start-name must not be empty";
        return false;
    }
    o.startName = value;
    o.startNameGiven = true;
    return true;
}

bool SetFormat(const std::string&, const std::string& value, ScanOptions& o, std::string& error) {
    if (ParseFormat(value, o.format))
        return true;
    error = "--format must be tree, tsv, json, sarif, junit or github, not '" + value + "'";
    return false;
}

bool SetOrder(const std::string&, const std::string& value, ScanOptions& o, std::string& error) {
    if (value != "depth" && value != "shortest") {
        error = "--order must be depth or shortest, not '" + value + "'";
        return false;
    }
    o.shortestPaths = value == "shortest";
    return true;
}

// --report and --fail-on.
bool SetReports(const std::string& name, const std::string& value, ScanOptions& o,
                std::string& error) {
    ReportSet parsed;
    std::string bad;
    if (!ParseReports(value, parsed, bad)) {
        error = name +
                " knows broken, anchors, orphans, case, external, local, unreadable and markup, "
                "not '" +
                bad + "'";
        return false;
    }
    (name == "--report" ? o.reports : o.failOn) = parsed;
    (name == "--report" ? o.reportsGiven : o.failOnGiven) = true;
    return true;
}

// --ignore and --html-report.
bool SetCheckPath(const std::string& name, const std::string& value, ScanOptions& o,
                  std::string& error) {
    if (value.empty()) {
        error = name + " needs a value";
        return false;
    }
    if (name == "--ignore")
        o.ignore.push_back(value);
    else
        o.htmlReport = value;
    return true;
}

bool SetSiteUrl(const std::string&, const std::string& value, ScanOptions& o, std::string& error) {
    SiteUrl site;
    if (!ParseSiteUrl(value, site)) {
        error = "--site-url needs an http or https address without query or fragment, not '" +
                value + "'";
        return false;
    }
    o.siteUrls.push_back(value);
    return true;
}

bool SetSitemap(const std::string&, const std::string& value, ScanOptions& o, std::string&) {
    o.sitemap = true;
    o.sitemapPath = value;
    return true;
}

bool SetSitemapXml(const std::string&, const std::string& value, ScanOptions& o,
                   std::string& error) {
    if (!ValidSitemapBase(value)) {
        std::string shown;
        for (unsigned char c : value.substr(0, 80))
            shown += c > 0x20 && c < 0x7F ? std::string(1, char(c)) : "?";
        error = "--sitemap-xml needs an http or https address of at most 2048 printable ASCII "
                "characters, not '" +
                shown + (value.size() > 80 ? "...'" : "'");
        return false;
    }
    o.sitemapXml = value;
    return true;
}

// The options that take no value: each sets one field.
bool SetFlag(const std::string& name, const std::string&, ScanOptions& o, std::string&) {
    MapFilter& f = o.filter;
    if (name == "--no-folders")
        f.m_bFolders = 0;
    else if (name == "--no-external")
        f.m_bExternal = 0;
    else if (name == "--no-pictures")
        f.m_bPictures = 0;
    else if (name == "--no-indoc")
        f.m_bInDoc = 0;
    else if (name == "--no-other")
        f.m_bOther = 0;
    else if (name == "--absolute")
        o.absolute = 1;
    else
        (name == "--check"             ? o.check
         : name == "--force"           ? o.force
         : name == "--clean-urls"      ? o.cleanUrls
         : name == "--by-page"         ? o.byPage
         : name == "--explore-folders" ? o.exploreFolders
         : name == "--quiet"           ? o.quiet
         : name == "--help"            ? o.help
                                       : o.version) = true;
    return true;
}

const OptionRow kOptions[] = {
    {"--max-link", Takes::Value, SetMaxLink},      {"--start-name", Takes::Value, SetStartName},
    {"--format", Takes::Value, SetFormat},         {"--report", Takes::Value, SetReports},
    {"--fail-on", Takes::Value, SetReports},       {"--ignore", Takes::Value, SetCheckPath},
    {"--html-report", Takes::Value, SetCheckPath}, {"--check", Takes::Nothing, SetFlag},
    {"--sitemap", Takes::Attached, SetSitemap},    {"--no-folders", Takes::Nothing, SetFlag},
    {"--no-external", Takes::Nothing, SetFlag},    {"--no-pictures", Takes::Nothing, SetFlag},
    {"--no-indoc", Takes::Nothing, SetFlag},       {"--no-other", Takes::Nothing, SetFlag},
    {"--absolute", Takes::Nothing, SetFlag},       {"--sitemap-xml", Takes::Value, SetSitemapXml},
    {"--force", Takes::Nothing, SetFlag},          {"--explore-folders", Takes::Nothing, SetFlag},
    {"--quiet", Takes::Nothing, SetFlag},          {"--help", Takes::Nothing, SetFlag},
    {"--version", Takes::Nothing, SetFlag},        {"--clean-urls", Takes::Nothing, SetFlag},
    {"--order", Takes::Value, SetOrder},           {"--by-page", Takes::Nothing, SetFlag},
    {"--site-url", Takes::Value, SetSiteUrl},
};

const OptionRow* FindOption(const std::string& name) {
    for (const OptionRow& row : kOptions)
        if (name == row.name)
            return &row;
    return nullptr;
}

// One "--name" or "--name=value" argument at args[i]; a value in the next argument moves i on.
bool TakeOption(const std::vector<std::string>& args, size_t& i, ScanOptions& options,
                std::string& error) {
    const std::string& arg = args[i];
    size_t eq = arg.find('=');
    std::string name = arg.substr(0, eq);
    bool attached = eq != std::string::npos;
    std::string value = attached ? arg.substr(eq + 1) : std::string();
    const OptionRow* row = FindOption(name);
    if (!row) {
        error = "unknown option '" + name + "'";
        return false;
    }
    if (row->takes == Takes::Nothing && attached) {
        error = "option '" + name + "' takes no value";
        return false;
    }
    if (row->takes == Takes::Value && !attached) {
        if (i + 1 >= args.size()) {
            error = "option '" + name + "' needs a value";
            return false;
        }
        value = args[++i];
    }
    if (row->takes == Takes::Attached && attached && value.empty()) {
        error = name + "= needs a path";
        return false;
    }
    return row->apply(name, value, options, error);
}

// The options that only make sense together.
bool CheckCombinations(const ScanOptions& options, std::string& error) {
    if (!options.check &&
        (!options.ignore.empty() || !options.htmlReport.empty() || !options.failOn.empty() ||
         options.cleanUrls || !options.siteUrls.empty())) {
        error = "--ignore, --html-report, --fail-on, --clean-urls and --site-url belong to --check";
        return false;
    }
    if (options.byPage && (!options.check || (options.format != OutputFormat::Tree &&
                                              options.format != OutputFormat::Tsv))) {
        error = "--by-page belongs to the text report of --check";
        return false;
    }
    if (options.check &&
        (options.format == OutputFormat::Tsv || options.sitemap || !options.sitemapXml.empty())) {
        error = "--format tsv, --sitemap and --sitemap-xml do not go with --check";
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
    return true;
}

// START_FILE and ROOT_DIR.
bool TakePositional(const std::vector<std::string>& positional, ScanOptions& options,
                    std::string& error) {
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
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (!TakeOption(args, i, options, error)) {
            return false;
        }
    }
    if (options.help || options.version)
        return true;
    return CheckCombinations(options, error) && TakePositional(positional, options, error);
}
