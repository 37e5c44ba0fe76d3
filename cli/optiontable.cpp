/*
 * Declares every command line option as one row of a table and supplies the handlers that check an
 * option's text and store it in ScanOptions. A row ties the option's names to its handler, its
 * modes and its help lines, and the usage text is built by walking the same rows, so a row's place
 * in the table is also its place in the help. The handlers share one signature and report a bad
 * value by returning false with a message in `error`. Handlers that serve several options tell
 * them apart by the long name, the form LongName takes from a row. No handler looks at the mode or
 * at what another option has set.
 */
#include "cli/optiontable.h"

#include "check/browsertarget.h"
#include "cli/checkreport.h"
#include "sitemap/sitemapxml.h"

#include <charconv>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

namespace {

// A whole number from `low` to `high`, for the option `name`.
bool SetNumber(const std::string& name, const std::string& value, long long low, long long high,
               long long& to, std::string& error) {
    long long v = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
    // from_chars skips no blanks and takes no plus sign, and an empty value or one too big for
    // long long comes back as an error code. It stops without error at the first character that is
    // not a digit, so the test of `end` is what refuses "10x". The range is tested last, on a
    // number known to be whole.
    if (ec != std::errc() || end != value.data() + value.size() || v < low || v > high) {
        error = name + " must be a whole number from " + std::to_string(low) + " to " +
                std::to_string(high) + ", not '" + value + "'";
        return false;
    }
    // Written only on success, so after a failure the caller's variable still holds what it held
    // before.
    to = v;
    return true;
}

// The message names the option by `name`, which SetNumber puts in front of the range it prints.
bool SetJobs(const std::string& name, const std::string& value, ScanOptions& o,
             std::string& error) {
    long long v = 0;
    if (!SetNumber(name, value, 1, kMaxJobs, v, error))
        return false;
    // The cast loses nothing, because SetNumber has let through only 1 to kMaxJobs.
    o.jobs = int(v);
    return true;
}

// Turns the word into the enum value and leaves `format` as it was when the word is unknown. The
// match is exact, so "JSON" is refused. Words for the check alone are accepted here in either
// mode.
bool ParseFormat(const std::string& text, OutputFormat& format) {
    if (text == "tree" || text == "text") // the default of either mode, for a person to read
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

// The bounds are the same constants that MakeMaxLinkHelp prints, so a changed limit reaches the
// parser and the help together.
bool SetMaxLink(const std::string& name, const std::string& value, ScanOptions& o,
                std::string& error) {
    long long v = 0;
    if (!SetNumber(name, value, kMaxLinkLeast, kMaxLinkCommandLine, v, error))
        return false;
    o.maxLink = int(v);
    return true;
}

bool SetStartName(const std::string&, const std::string& value, ScanOptions& o,
                  std::string& error) {
    // An empty name could match no file in a folder, so it is refused before either field is
    // touched.
    if (value.empty()) {
        error = "--start-name must not be empty";
        return false;
    }
    o.startName = value;
    // Set even when the value equals the default, so that "--start-name index.htm" on the command
    // line still wins over a settings file that names another.
    o.startNameGiven = true;
    return true;
}

bool SetFormat(const std::string&, const std::string& value, ScanOptions& o, std::string& error) {
    // Parsing straight into the option is harmless: a word that is not known leaves the format
    // already there.
    if (ParseFormat(value, o.format))
        return true;
    error = "--format must be tree, tsv or json, or with --check text, json, sarif, junit or "
            "github, not '" +
            value + "'";
    return false;
}

bool SetOrder(const std::string&, const std::string& value, ScanOptions& o, std::string& error) {
    // Both words are checked first, so the comparison below can treat everything that is not
    // "shortest" as "depth". Giving "depth" after "shortest" therefore switches the order back.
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
    // Parsed into a local set, so a list with one bad word changes neither the reports nor their
    // given flag. A good list replaces the default set as a whole and does not add to it:
    // "--report broken" leaves only broken.
    ReportSet parsed;
    std::string bad;
    // "none" is a word of --fail-on alone. It skips ParseReports and leaves `parsed` empty, so no
    // report can fail the check. With --report the same word goes to ParseReports like any other.
    bool none = name == "--fail-on" && value == "none";
    if (!none && !ParseReports(value, parsed, bad)) {
        error = name +
                " knows broken, anchors, orphans, case, external, external-broken, redirected, "
                "local, unreadable and markup, not '" +
                bad + "'";
        return false;
    }
    (name == "--report" ? o.reports : o.failOn) = parsed;
    (name == "--report" ? o.reportsGiven : o.failOnGiven) = true;
    // Both the set and its flag were chosen by the same test of `name`; they must stay in step, or
    // a settings file would replace a list given on the command line.
    return true;
}

// --ignore, --html-report, --path-base and --config.
bool SetCheckPath(const std::string& name, const std::string& value, ScanOptions& o,
                  std::string& error) {
    // An empty string in these fields stands for "not given" (no HTML report, the usual settings
    // file, the working folder), so an empty value on the command line could not be told from a
    // missing option.
    if (value.empty()) {
        error = name + " needs a value";
        return false;
    }
    // --ignore adds to a list and may be repeated; for the others the last value given wins. The
    // final branch takes every name not tested before it, so an option newly routed here needs its
    // own test, or its value lands in htmlReport.
    if (name == "--ignore")
        o.ignore.push_back(value);
    else if (name == "--path-base")
        o.pathBase = value;
    else if (name == "--config")
        o.config = value;
    else
        o.htmlReport = value;
    return true;
}

bool SetSiteUrl(const std::string&, const std::string& value, ScanOptions& o, std::string& error) {
    // Only the verdict of the parse is used. The parsed form is dropped and the text is kept as
    // given, in the order of the options.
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
    // The flag is separate from the path because an empty path is a valid request: plain --sitemap
    // asks for the map at its default place, while --sitemap=PATH fills sitemapPath.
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
// The site map's kind filter.
bool SetMapFlag(const std::string& name, const std::string&, ScanOptions& o, std::string&) {
    // The kinds are switched off one at a time and nothing here switches them on again, so the
    // order of these options does not matter. The last branch takes every name not tested above
    // it, which is --absolute with the present table.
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
    else
        o.absolute = 1; // --absolute
    return true;
}

// --external-jobs (1 to 1000) and --external-timeout (seconds, 1 to 3600).
bool SetExternalCount(const std::string& name, const std::string& value, ScanOptions& o,
                      std::string& error) {
    // The one test picks both the upper bound and the field written, so the two can not disagree.
    // Both bounds fit an int.
    bool jobs = name == "--external-jobs";
    long long v = 0;
    bool ok = SetNumber(name, value, 1, jobs ? 1000 : 3600, v, error);
    (jobs ? o.externalJobs : o.externalTimeout) = int(v);
    return ok;
}

// "90", "90s", "15m", "12h", "1d".
bool SetExternalMaxAge(const std::string& name, const std::string& value, ScanOptions& o,
                       std::string& error) {
    static const std::pair<char, long long> kUnits[] = {
        {'s', 1}, {'m', 60}, {'h', 3600}, {'d', 86400}};
    // A number without a letter counts as seconds, so "90" and "90s" give the same age.
    long long unit = 1;
    // A copy, because the unit letter is cut off it while the message below still quotes the value
    // as typed.
    std::string number = value;
    for (const auto& [letter, seconds] : kUnits)
        if (!number.empty() && number.back() == letter) {
            // Just one letter is taken, so "5mh" leaves "5m", which SetNumber refuses. A lone "d"
            // leaves an empty number and is refused as well.
            unit = seconds;
            number.pop_back();
            break;
        }
    long long v = 0;
    // The limit is 3650 days whatever the unit, divided by the unit so that it is tested before
    // the multiplication: at most 3650 with d, 87600 with h. The product therefore can not
    // overflow. SetNumber's own message is replaced, since it would quote the number without its
    // letter.
    if (!SetNumber(name, number, 0, 3650LL * 86400 / unit, v, error)) {
        error = name + " must be an age in seconds, or with s, m, h or d, not '" + value + "'";
        return false;
    }
    // Stored in seconds: "12h" gives 12 * 3600 = 43200. Zero is allowed.
    o.externalMaxAge = v * unit;
    return true;
}

// --external-ca and --external-cache.
bool SetExternalFile(const std::string& name, const std::string& value, ScanOptions& o,
                     std::string& error) {
    // An empty externalCache means the default cache file, so an empty value is refused rather
    // than read as that default. Whether the file exists is not looked at here.
    if (value.empty()) {
        error = name + " needs a file";
        return false;
    }
    (name == "--external-ca" ? o.externalCa : o.externalCache) = value;
    return true;
}

// The options that take no value and set one flag each.
bool SetFlag(const std::string& name, const std::string&, ScanOptions& o, std::string&) {
    // Pairs the long names with members of ScanOptions. A table row that uses SetFlag needs its
    // pair here too: a name that is not found sets nothing and still returns true.
    const std::pair<const char*, bool ScanOptions::*> flags[] = {
        {"--check", &ScanOptions::check},
        {"--force", &ScanOptions::force},
        {"--clean-urls", &ScanOptions::cleanUrls},
        {"--by-page", &ScanOptions::byPage},
        {"--explore-folders", &ScanOptions::exploreFolders},
        {"--no-config", &ScanOptions::noConfig},
        {"--watch", &ScanOptions::watch},
        {"--external", &ScanOptions::external},
        {"--external-fragments", &ScanOptions::externalFragments},
        {"--no-external-cache", &ScanOptions::noExternalCache},
        {"--write", &ScanOptions::write},
        {"--fix", &ScanOptions::fix},
        {"--move", &ScanOptions::move},
        {"--undo", &ScanOptions::undo},
        {"--list", &ScanOptions::list},
        {"--leave-stub", &ScanOptions::leaveStub},
        {"--quiet", &ScanOptions::quiet},
        {"--help", &ScanOptions::help},
        {"--version", &ScanOptions::version},
    };
    for (const auto& [flag, member] : flags)
        if (name == flag)
            o.*member = true;
    return true;
}

// "stop after N links (1 to 10000000; default 10000)", its numbers the scan's own, made when
// the program is compiled so that the table's rows stay plain text.
struct MaxLinkHelp {
    // Zeroed from the start, so whatever is written is followed by a terminating zero as long as
    // the text stays below 64 characters. The table uses it as a C string.
    char text[64] = {};
};

// Runs during compilation, where a write past the end of the array is an error, so a text grown
// too long stops the build instead of damaging memory.
constexpr MaxLinkHelp MakeMaxLinkHelp() {
    MaxLinkHelp help;
    size_t n = 0;
    auto put = [&](std::string_view part) {
        for (char c : part)
            help.text[n++] = c;
    };
    // Appends a number in decimal, for values from zero up. An int32_t has at most ten digits,
    // which fit the buffer.
    auto number = [&](int32_t value) {
        char digits[12] = {};
        int count = 0;
        // Takes the digits from the last to the first: 250 is stored as '0', '5', '2'. The test
        // comes after the body so that zero still gives one digit.
        do {
            digits[count++] = char('0' + value % 10);
            value /= 10;
        } while (value > 0);
        // Reads the digits backwards to put them in reading order, so 250 comes out as "250".
        while (count > 0)
            help.text[n++] = digits[--count];
    };
    put("stop after N links (");
    number(kMaxLinkLeast);
    put(" to ");
    number(kMaxLinkCommandLine);
    put("; default ");
    number(kMaxLinkDefault);
    put(")");
    return help;
}

// Kept at namespace scope because the --max-link row holds a pointer into its text, which must
// live as long as the table.
constexpr MaxLinkHelp kMaxLinkHelp = MakeMaxLinkHelp();

} // namespace

// Every option: its names, how it takes its value, the modes it means something in, what
// applies it, and its lines of the help. A new option is one row here.
const OptionDecl kOptionDecls[] = {
    {"--max-link", "N", Takes::Value, kScanMode | kCheckMode, SetMaxLink, kMaxLinkHelp.text},
    {"--start-name", "NAME", Takes::Value, kEveryMode, SetStartName,
     "start file looked for in folders (default index.htm)"},
    {"--explore-folders", "", Takes::Nothing, kScanMode | kCheckMode, SetFlag,
     "list every folder met, not only those holding the start file"},
    {"--order", "ORDER", Takes::Value, kScanMode | kCheckMode, SetOrder,
     "depth (default): each page read as soon as it is met; shortest:\n"
     "pages read breadth first, each under its shortest click path"},
    {"--format", "FORMAT", Takes::Value, kScanMode | kCheckMode, SetFormat,
     "tree (default), tsv or json; with --check text (default), json,\n"
     "sarif (SARIF 2.1.0), junit (JUnit XML) or github (GitHub Actions\n"
     "annotations)"},
    {"-q,--quiet", "", Takes::Nothing, kEveryMode, SetFlag,
     "no progress line and no messages on stderr (with --fix and\n"
     "--move: no summary)"},
    {"--sitemap", "[=PATH]", Takes::Attached, kScanMode, SetSitemap,
     "write the HTML site map to PATH (default: SiteMap.html in ROOT_DIR)"},
    {"--sitemap-xml", "URL", Takes::Value, kScanMode, SetSitemapXml,
     "write sitemap.xml in ROOT_DIR for search engines: every page\n"
     "reached, addressed under URL (http or https); more than 50000\n"
     "pages go into sitemap-N.xml files that sitemap.xml lists"},
    {"--force", "", Takes::Nothing, kScanMode | kCheckMode | kMoveMode, SetFlag,
     "let --sitemap, --sitemap-xml and --html-report replace a file\n"
     "that tavisk did not write (a page of the site, say); with --move:\n"
     "let NEW differ only in case from a name beside it"},
    {"--absolute", "", Takes::Nothing, kScanMode | kCheckMode, SetMapFlag,
     "link the site map's entries by full path"},
    {"--no-folders", "", Takes::Nothing, kScanMode | kCheckMode, SetMapFlag,
     "\t--no-folders, --no-external, --no-pictures, --no-indoc, --no-other\n"
     "leave those kinds out of the site map"},
    {"--no-external", "", Takes::Nothing, kScanMode | kCheckMode, SetMapFlag, nullptr},
    {"--no-pictures", "", Takes::Nothing, kScanMode | kCheckMode, SetMapFlag, nullptr},
    {"--no-indoc", "", Takes::Nothing, kScanMode | kCheckMode, SetMapFlag, nullptr},
    {"--no-other", "", Takes::Nothing, kScanMode | kCheckMode, SetMapFlag, nullptr},
    {"--check", "", Takes::Nothing, kCheckMode, SetFlag,
     "check the site instead: broken links with every referrer, missing\n"
     "anchors, orphans, case traps (pages read as a browser reads them)"},
    {"--report", "LIST", Takes::Value, kCheckMode, SetReports,
     "the check's reports: broken,anchors,orphans,case,external,\n"
     "external-broken,redirected,local,unreadable,markup (default\n"
     "all but external and markup, and the two of --external only\n"
     "with it)"},
    {"--fail-on", "LIST", Takes::Value, kCheckMode, SetReports,
     "exit 1 when any of these reports is not empty (default\n"
     "broken,anchors,local,unreadable; none: never)"},
    {"--ignore", "GLOB", Takes::Value, kCheckMode, SetCheckPath,
     "leave targets that match GLOB out of every report, and do not read\n"
     "them; matched against the path below ROOT_DIR, or the address;\n"
     "\"*\" matches \"/\" too (repeatable)"},
    {"--by-page", "", Takes::Nothing, kCheckMode, SetFlag,
     "with --check: the text report's findings grouped by referring\n"
     "page, in the order of the pages' paths: under each page one line\n"
     "per finding with its line, report, target and the reference as\n"
     "written; orphans and unreadable pages follow as usual"},
    {"--external", "", Takes::Nothing, kCheckMode, SetFlag,
     "with --check: fetch every http and https address the pages name,\n"
     "once each (HEAD, else GET), at most 2 requests to one host at a\n"
     "time, its Retry-After honoured; adds the reports external-broken\n"
     "and redirected (moved for good), and reads answers remembered"},
    {"--external-jobs", "N", Takes::Value, kCheckMode, SetExternalCount,
     "requests at once (1 to 1000; default 32)"},
    {"--external-timeout", "SECONDS", Takes::Value, kCheckMode, SetExternalCount,
     "time for one request and its answer (default 30; to connect 10)"},
    {"--external-ca", "FILE", Takes::Value, kCheckMode, SetExternalFile,
     "trust the certificates in FILE (PEM) besides the system's"},
    {"--external-fragments", "", Takes::Nothing, kCheckMode, SetFlag,
     "read the page of an address with a #fragment for its anchor"},
    {"--external-cache", "FILE", Takes::Value, kCheckMode, SetExternalFile,
     "remember the answers in FILE (default:\n"
     "$XDG_CACHE_HOME/tavisk/external.sqlite)"},
    {"--no-external-cache", "", Takes::Nothing, kCheckMode, SetFlag,
     "remember nothing and read nothing remembered"},
    {"--external-max-age", "AGE", Takes::Value, kCheckMode, SetExternalMaxAge,
     "ask again once an answer is older than AGE: seconds, or a number\n"
     "with s, m, h or d (default 1d; 0 asks every time)"},
    {"--html-report", "PATH", Takes::Value, kCheckMode, SetCheckPath,
     "also write the check's reports as an HTML page to PATH, with the\n"
     "external addresses unless --report chose, and a view by page"},
    {"--site-url", "URL", Takes::Value, kCheckMode, SetSiteUrl,
     "the address the site is published under (http or https):\n"
     "links below it are checked as the files below ROOT_DIR; scheme\n"
     "and host match in any case, the path as written; give http and\n"
     "https both if the site answers on both (repeatable)"},
    {"--path-base", "DIR", Takes::Value, kCheckMode, SetCheckPath,
     "with --format sarif, junit or github: name the files below DIR\n"
     "by their path relative to it (default: the working folder, where\n"
     "a CI job checks the repository out); others by a file: URI"},
    {"--config", "FILE", Takes::Value, kCheckMode, SetCheckPath,
     "with --check: read the site's settings from FILE (see Files)"},
    {"--no-config", "", Takes::Nothing, kCheckMode, SetFlag, "with --check: read no settings file"},
    {"--clean-urls", "", Takes::Nothing, kCheckMode, SetFlag,
     "a link to about or about/ is satisfied by about.html, as static\n"
     "hosts serve it (then about/index.html)"},
    {"--watch", "", Takes::Nothing, kCheckMode, SetFlag,
     "with --check: print the report, then follow the site's folders and,\n"
     "after each change, print only the findings gone and new (as JSON:\n"
     "one object per line), until interrupted; the exit status is the\n"
     "last check's"},
    {"--fix", "case", Takes::Nothing, kFixMode, SetFlag,
     "rewrite every case trap to the spelling on disk (only the case of\n"
     "ASCII letters in the path changes); prints a diff that patch -p0\n"
     "applies in ROOT_DIR, and a summary; exit 0 when nothing is left,\n"
     "1 when something is, 2 for bad usage"},
    {"--move", "OLD NEW", Takes::Nothing, kMoveMode, SetFlag,
     "move or rename the file or folder OLD to NEW (paths as the shell\n"
     "gives them, both below ROOT_DIR; NEW must not exist, its folders\n"
     "are made) and rewrite every reference to OLD or into it, and every\n"
     "relative reference of the pages moved, in every page and style\n"
     "sheet of the site, orphans too; each keeps its form, query and\n"
     "fragment; prints a diff that patch -p0 applies in ROOT_DIR before\n"
     "the move its first line names, and a summary; exit 0 when every\n"
     "reference can be rewritten, 1 when one is left, 2 when the move\n"
     "can not be made"},
    {"--write", "", Takes::Nothing, kFixMode | kMoveMode | kUndoMode, SetFlag,
     "with --fix or --move: apply the change, each page through a\n"
     "temporary file; a move that fails part way is undone whole;\n"
     "the repair is kept for --undo"},
    {"--undo", "[ID] ROOT_DIR", Takes::Nothing, kUndoMode, SetFlag,
     "show (with --write: make) the undo of the last repair of the\n"
     "site in ROOT_DIR (or a file in it), or of repair ID: every page\n"
     "back byte for byte, the move reversed; refused, changing nothing,\n"
     "when a page it touches changed since"},
    {"--list", "", Takes::Nothing, kUndoMode, SetFlag,
     "with --undo: list the repairs kept (--undo --list ROOT_DIR)"},
    {"--leave-stub", "", Takes::Nothing, kMoveMode, SetFlag,
     "with --move of a page: leave a page at OLD that sends readers on\n"
     "to NEW (refresh, link, rel=canonical, noindex)"},
    {"--jobs", "N", Takes::Value, kEveryMode, SetJobs,
     "read pages on N threads (1 to 256; default: the cores the process\n"
     "may run on); with the scan, the check, --fix and --move"},
    {"-h,--help", "", Takes::Nothing, kEveryMode, SetFlag, "show this help"},
    {"-V,--version", "", Takes::Nothing, kEveryMode, SetFlag, "show the version"},
};

// Counted from the array itself, so adding a row needs no number changed.
const size_t kOptionDeclCount = std::size(kOptionDecls);

// Takes what follows the last comma, so a row must put its long name last: "-q,--quiet" gives
// "--quiet". Without a comma rfind returns npos, and npos + 1 wraps to 0, so "--jobs" comes back
// whole.
std::string LongName(const OptionDecl& decl) {
    std::string names = decl.names;
    return names.substr(names.rfind(',') + 1);
}

namespace {

// "  -q, --quiet         " and the help's first line, then its other lines indented alike.
void HelpRow(const OptionDecl& decl, std::string& out) {
    // Width of the label column. With the two blanks before the label, the help text starts after
    // 22 characters, hence the kLabel + 2 used for the other lines.
    constexpr size_t kLabel = 20;
    std::string help = decl.help;
    std::string label;
    // The tab is only a mark and is not printed. The text up to the first line break becomes the
    // label in place of the row's names and value, and is then cut from the help. A row with the
    // tab must therefore hold a line break.
    if (help[0] == '\t') { // a label of its own, shared by the rows after it
        label = help.substr(1, help.find('\n') - 1);
        help.erase(0, help.find('\n') + 1);
    } else {
        std::string names = decl.names;
        // Each comma gets a blank after it, and the search goes on behind that blank. Starting
        // again at the comma just replaced would find it without end.
        for (size_t comma = names.find(','); comma != std::string::npos;
             comma = names.find(',', comma + 2))
            names.replace(comma, 1, ", ");
        // A value that begins with "[" is joined directly, as in "--sitemap[=PATH]"; other values
        // get a blank, as in "--jobs N"; an option without a value gets none, so its label has no
        // trailing blank.
        label = names + (decl.value[0] == '[' || !decl.value[0] ? "" : " ") + decl.value;
    }
    out += "  " + label;
    // A label of 20 characters or more would leave no gap before the help, so the help starts on
    // the next line. "--max-link N" has 12 characters and is padded with 8 blanks. The subtraction
    // is done only for shorter labels, where it can not wrap below zero.
    bool ownLine = label.size() >= kLabel;
    out += ownLine ? "\n" + std::string(kLabel + 2, ' ') : std::string(kLabel - label.size(), ' ');
    // Goes through the help line by line, with `at` at the start of a line and `end` at its line
    // break or the end of the text. Each line is written with a line break, so the next row starts
    // on a fresh line.
    for (size_t at = 0, end; at < help.size(); at = end + 1) {
        end = help.find('\n', at);
        if (end == std::string::npos)
            end = help.size();
        // The first line already stands in its column behind the label, so only the later ones are
        // indented.
        if (at > 0)
            out += std::string(kLabel + 2, ' ');
        out += help.substr(at, end - at) + "\n";
    }
}

// Must end with a line break, since HelpRow starts writing at once and adds none before its label.
const char* const kUsageHead =
    "Usage: tavisk-scan [options] START_FILE [ROOT_DIR]\n"
    "Scans the site from START_FILE, following every reference, and prints the tree.\n"
    "ROOT_DIR defaults to the folder of START_FILE.\n"
    "\n"
    "Options:\n";

// The leading line break makes an empty line, because the last option's row has already ended its
// own.
const char* const kUsageTail =
    "\n"
    "Exit status:\n"
    "  0 for a complete scan, 1 when a page could not be opened or the link limit cut the scan\n"
    "  short, 2 for bad usage or a bad tavisk-check.toml. With --check: 0 when no --fail-on\n"
    "  report lists anything, 1 when one does (it is printed, named by --report or not; by\n"
    "  default broken, anchors, local and unreadable) or a page could not be read (unless\n"
    "  --fail-on none), 2 for bad usage (also --format tsv or --sitemap with the\n"
    "  check), 3 when the check could not run (the start file is missing or unreadable) or\n"
    "  the HTML report could not be written.\n"
    "\n"
    "Files:\n"
    "  With --check, the settings file named by --config FILE, else tavisk-check.toml in the\n"
    "  working folder, else tavisk-check.toml in ROOT_DIR (none with --no-config; the JSON\n"
    "  report names the one read) holds the site's own settings, in TOML:\n"
    "  ignore (a glob or an array of globs), fail-on and report (\"broken,case\" or\n"
    "  [\"broken\", \"case\"]), start-name (a string), site-url (an address or an array\n"
    "  of addresses) and external (true or false, as --external). An option given on the\n"
    "  command line replaces the file's value; an unknown key or a bad value stops with its\n"
    "  line.\n";

} // namespace

// Joins the head, a row for each option with help, and the tail. Rows whose help is null must be
// skipped, as HelpRow makes a string of it; --no-external and the three after it are such rows and
// are named in the label of --no-folders instead.
std::string UsageText() {
    std::string out = kUsageHead;
    for (const OptionDecl& decl : kOptionDecls)
        if (decl.help)
            HelpRow(decl, out);
    return out + kUsageTail;
}
