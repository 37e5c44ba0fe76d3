#include "cli/scancli.h"

#include "check/browsertarget.h"
#include "cli/checkreport.h"
#include "cli/checksettings.h"
#include "cli/fixcli.h"
#include "cli/formats.h"
#include "cli/githubreport.h"
#include "cli/htmlreport.h"
#include "cli/junitreport.h"
#include "cli/options.h"
#include "cli/outputguard.h"
#include "cli/reporter.h"
#include "cli/sarifreport.h"
#include "site/disk.h"
#include "site/paths.h"
#include "site/scanner.h"
#include "site/scanstate.h"
#include "sitemap/mapheader.h"
#include "sitemap/sitemapxml.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string CurrentDirectory() {
    std::string buf(4096, '\0');
    while (!::getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE)
            return "/";
        buf.resize(buf.size() * 2);
    }
    buf.resize(std::char_traits<char>::length(buf.c_str()));
    return buf;
}

// Makes a path absolute: a relative one is joined to the current folder as it stands.
std::string Absolute(const std::string& path) {
    return path[0] == '/' ? path : CurrentDirectory() + "/" + path;
}

// A path for a message on the terminal, control bytes shown as "?".
std::string ShownPath(std::string path) {
    for (char& c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return path;
}

// Why the start file cannot be read as a page, as the system says it; empty when it can.
std::string CannotOpen(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    struct stat st {};
    bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular ? std::string() : "not a regular file";
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// A folder with its trailing "/", "." and ".." resolved.
std::string CleanFolder(std::string folder) {
    if (folder.back() != '/')
        folder += '/';
    return CleanPath(folder);
}

bool Below(std::string path, std::string folder) {
    ToLowerAscii(path); // the disk is reached without regard to case
    ToLowerAscii(folder);
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0;
}

// The same, where the two are spelled through different links.
bool RealBelow(const std::string& path, const std::string& folder) {
    char file[PATH_MAX], dir[PATH_MAX];
    if (!::realpath(FolderOf(path).c_str(), file) || !::realpath(folder.c_str(), dir))
        return false;
    return Below(std::string(file) + "/" + path.substr(FolderOf(path).size()), CleanFolder(dir));
}

// START_FILE and ROOT_DIR as typed: the start file must lie in the root. For the check and
// the repairs (`pageOnly`), which read pages, a folder as START_FILE stands for its start file
// (`startName` when given, else index.htm, else index.html) and is the root unless ROOT_DIR
// is given; the scan lists a folder as the start of its tree, as it always has. False with
// `error` naming both when the start file lies outside the root.
bool ResolveStart(std::string& startFile, std::string& rootDir, const std::string* startName,
                  bool pageOnly, std::string& error) {
    std::string start = startFile;
    ToForwardSlashes(start);
    start = Absolute(start);
    if (pageOnly && IsFolder(start)) {
        std::string folder = CleanFolder(start);
        std::string name = startName ? *startName : "index.htm";
        if (!startName && !IsFile(folder + name) && IsFile(folder + "index.html"))
            name = "index.html";
        startFile = folder + name;
        if (rootDir.empty())
            rootDir = folder;
        return true;
    }
    if (rootDir.empty())
        return true;
    std::string root = rootDir;
    ToForwardSlashes(root);
    root = CleanFolder(Absolute(root));
    std::string cleanStart = CleanPath(start);
    // The root itself may be where the scan starts: it lists it.
    std::string asFolder = CleanFolder(cleanStart), lowerRoot = root;
    ToLowerAscii(asFolder);
    ToLowerAscii(lowerRoot);
    if (Below(cleanStart, root) || asFolder == lowerRoot || RealBelow(cleanStart, root))
        return true;
    error = "START_FILE " + ShownPath(cleanStart) + " is not inside ROOT_DIR " + ShownPath(root);
    return false;
}

void Prepare(ScanState& scan, const ScanOptions& options) {
    ScanChoice choice;
    choice.lookForFile = options.exploreFolders ? 0 : 1;
    choice.shortestPaths = options.shortestPaths ? 1 : 0;
    choice.startName = options.startName;
    choice.maxLink = options.maxLink;
    std::string start = options.startFile;
    ToForwardSlashes(start);
    choice.startFile = Absolute(start);
    std::string root = options.rootDir.empty() ? FolderOf(choice.startFile) : options.rootDir;
    ToForwardSlashes(root);
    choice.rootDir = Absolute(root);
    if (choice.rootDir.back() != '/')
        choice.rootDir += '/';
    PrepareScan(scan, choice);
    scan.m_nJobs = options.jobs;
}

bool WriteMap(const ScanState& scan, const ScanOptions& options, std::ostream& err) {
    std::string path =
        options.sitemapPath.empty() ? scan.m_strRoot + kSiteMapName : Absolute(options.sitemapPath);
    if (!options.force && ReplacesForeignFile(path)) {
        err << "tavisk-scan: " << disk::OnDiskPath(path)
            << " is not a site map written by tavisk; it is kept (--force replaces it)\n";
        return false;
    }
    std::string error;
    switch (WriteSiteMap(scan, path, options.filter, options.absolute, error)) {
    case MapResult::Written:
        return true;
    case MapResult::CannotCreate:
        err << "tavisk-scan: the site map " << disk::OnDiskPath(path)
            << " can not be created: " << error << "\n";
        return false;
    case MapResult::WriteFailed:
        err << "tavisk-scan: writing the site map " << disk::OnDiskPath(path)
            << " failed: " << error << "; any old file is unchanged\n";
        return false;
    }
    return false;
}

bool WriteXmlMap(const ScanState& scan, const ScanOptions& options, std::ostream& err) {
    size_t tooLong = 0;
    std::vector<std::string> locs = SitemapLocs(scan, options.sitemapXml, tooLong);
    if (tooLong > 0 && !options.quiet)
        err << "tavisk-scan: " << tooLong << " pages left out of sitemap.xml: their address is "
            << "longer than " << kSitemapMaxLoc << " characters\n";
    SitemapXmlOptions xml;
    xml.force = options.force;
    std::vector<std::string> written;
    std::string error;
    if (WriteSitemapXml(locs, options.sitemapXml, scan.m_strRoot, xml, written, error))
        return true;
    err << "tavisk-scan: " << error << "\n";
    return false;
}

// The check's exit status when it could not run, or its report could not be written: not a
// fault of the site, so told from 1.
constexpr int kCheckCouldNotRun = 3;

// The site checks, on the pages reachable from the start file.
// The site's settings file fills in what the command line left out.
void ApplySettings(const CheckSettings& settings, ScanOptions& options) {
    if (settings.ignore && options.ignore.empty())
        options.ignore = *settings.ignore;
    if (settings.reports && !options.reportsGiven)
        options.reports = *settings.reports;
    if (settings.failOn && !options.failOnGiven)
        options.failOn = *settings.failOn;
    if (settings.startName && !options.startNameGiven)
        options.startName = *settings.startName;
    if (settings.siteUrls && options.siteUrls.empty())
        options.siteUrls = *settings.siteUrls;
}

int RunCheck(const ScanState& scan, ScanOptions options, std::ostream& out, std::ostream& err,
             bool errIsTerminal) {
    // The folders on the way to the root are listed once, not for each path asked about.
    disk::CacheScope cache;
    // "./index.html", "." and "site/../site/" name the paths a browser would see: clean
    // them, so that every path below the root (and --ignore) reads the same however typed.
    std::string root = disk::OnDiskPath(CleanPath(scan.m_strRoot));
    std::string cwd = CurrentDirectory();
    std::string settingsPath =
        FindCheckSettings(options.config.empty() ? "" : Absolute(options.config), options.noConfig,
                          cwd.back() == '/' ? cwd : cwd + "/", root);
    CheckSettings settings;
    bool hasSettings = false;
    std::string settingsError;
    if (!settingsPath.empty() &&
        !ReadCheckSettings(settingsPath, settings, hasSettings, settingsError)) {
        err << "tavisk-scan: " << settingsError << '\n';
        return 2;
    }
    if (!options.config.empty() && !hasSettings) {
        err << "tavisk-scan: cannot open " << options.config << ": No such file or directory\n";
        return 2;
    }
    ApplySettings(settings, options);
    std::string start = disk::OnDiskPath(CleanPath(scan.m_strStartFile));
    if (std::string why = CannotOpen(start); !why.empty()) {
        if (!options.quiet)
            err << "tavisk-scan: cannot open " << ShownPath(options.startFile) << ": " << why
                << '\n';
        return kCheckCouldNotRun;
    }
    CheckOptions check;
    check.threads = options.jobs > 0 ? options.jobs - 1 : -1;
    check.startName = options.startName;
    check.cleanUrls = options.cleanUrls;
    check.ignore = options.ignore;
    for (const std::string& url : options.siteUrls) // checked when they were read
        ParseSiteUrl(url, check.siteUrls.emplace_back());
    std::string htmlPath = options.htmlReport.empty() ? "" : Absolute(options.htmlReport);
    // A page of the site, or any file tavisk did not write, is not replaced by the report.
    if (!htmlPath.empty() && !options.force && ReplacesForeignOutput(htmlPath, kCheckHtmlStart)) {
        err << "tavisk-scan: " << disk::OnDiskPath(htmlPath)
            << " is not a report written by tavisk; it is kept (--force replaces it)\n";
        return kCheckCouldNotRun;
    }
    // External addresses are gathered only for a report that shows them: on a large site
    // they are much of the check's time and memory.
    const std::string external = ReportNameOf(Report::External);
    check.listExternal = options.reports.count(external) > 0 ||
                         options.failOn.count(external) > 0 || !htmlPath.empty();
    if (!htmlPath.empty()) // the report is no orphan of the site it is about
        check.ignore.push_back(LiteralGlob(disk::OnDiskPath(htmlPath)));
    if (hasSettings) // nor are the site's settings
        check.ignore.push_back(LiteralGlob(settingsPath));
    CliReporter reporter(err, errIsTerminal && !options.quiet, !options.quiet);
    check.progress = [&reporter](size_t read, size_t found) {
        reporter.SetProgress("",
                             std::to_string(read) + " of " + std::to_string(found) + " pages read");
    };
    SiteCheck result = CheckSite(start, root, check);
    reporter.EndProgress();
    if (!options.quiet)
        for (const auto& [path, why] : result.unreadable)
            err << "tavisk-scan: " << ShownPath(path) << " can not be read: " << why
                << "; what it refers to is not checked\n";
    // A report that fails the check is printed, asked for or not.
    ReportSet reports = options.reports;
    for (const std::string& r : options.failOn)
        if (ReportSize(result, r) > 0)
            reports.insert(r);
    // The CI formats name files as the repository does, from where the job runs.
    std::string base = disk::OnDiskPath(
        CleanPath(options.pathBase.empty() ? CurrentDirectory() : Absolute(options.pathBase)));
    if (base.empty() || base.back() != '/')
        base += '/';
    switch (options.format) {
    case OutputFormat::Json:
        WriteCheckJson(result, root, reports, out, JsonPaths::BelowRoot,
                       hasSettings ? settingsPath : "");
        break;
    case OutputFormat::Sarif:
        WriteCheckSarif(result, root, reports, options.failOn, base, out);
        break;
    case OutputFormat::Junit:
        WriteCheckJunit(result, root, reports, options.failOn, base, out);
        break;
    case OutputFormat::Github:
        WriteCheckGithub(result, root, reports, options.failOn, base, out);
        break;
    default:
        if (options.byPage)
            WriteCheckByPage(result, root, reports, out);
        else
            WriteCheckText(result, root, reports, out);
    }
    out.flush();
    std::string error;
    // The page to look at lists the external addresses too, unless the reports were chosen;
    // its view by page holds what the text report would.
    ReportSet sections = reports;
    if (!options.reportsGiven && !settings.reports)
        sections.insert(ReportNameOf(Report::External));
    if (!htmlPath.empty() && !WriteCheckHtml(result, root, sections, htmlPath, error, &reports)) {
        if (!options.quiet)
            err << "tavisk-scan: the report " << disk::OnDiskPath(htmlPath)
                << " can not be written: " << error << "; any old file is unchanged\n";
        return kCheckCouldNotRun;
    }
    if (result.unreadable.count(start))
        return kCheckCouldNotRun;
    // A page that could not be read leaves the check incomplete, whatever --fail-on lists;
    // only --fail-on none asks for 0 whatever is found.
    bool incomplete = !result.unreadable.empty() && !options.failOn.empty();
    return AnyFound(result, options.failOn) || incomplete ? 1 : 0;
}

// --fix case and --move: the repair's own arguments from the command line.
int RunRepair(ScanOptions& options, std::ostream& out, std::ostream& err) {
    FixArgs fix;
    fix.what = options.move ? "move" : options.fixWhat;
    fix.write = options.write;
    fix.moveFrom = options.moveFrom;
    fix.moveTo = options.moveTo;
    fix.quiet = options.quiet;
    fix.startName = options.startName;
    fix.jobs = options.jobs;
    std::string error;
    if (!ResolveStart(options.startFile, options.rootDir,
                      options.startNameGiven ? &options.startName : nullptr, true, error)) {
        err << "tavisk-scan: " << error << "\nTry 'tavisk-scan --help'.\n";
        return 2;
    }
    Prepare(TheScanState(), options);
    std::string start = disk::OnDiskPath(CleanPath(TheScanState().m_strStartFile));
    if (std::string why = CannotOpen(start); !why.empty()) {
        err << "tavisk-scan: cannot open " << ShownPath(options.startFile) << ": " << why << '\n';
        return 2;
    }
    return RunFix(TheScanState(), fix, out, err);
}

} // namespace

int runScan(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            bool errIsTerminal) {
    ScanOptions options;
    std::string error;
    if (!ParseScanOptions(args, options, error)) {
        err << "tavisk-scan: " << error << "\nTry 'tavisk-scan --help'.\n";
        return 2;
    }
    if (!options.help && !options.version && (options.fix || options.move))
        return RunRepair(options, out, err);
    if (options.help) {
        out << UsageText();
        return 0;
    }
    if (options.version) {
        out << "tavisk-scan " TAVISK_VERSION "\n";
        return 0;
    }
    if (!ResolveStart(options.startFile, options.rootDir,
                      options.startNameGiven ? &options.startName : nullptr, options.check,
                      error)) {
        err << "tavisk-scan: " << error << "\nTry 'tavisk-scan --help'.\n";
        return 2;
    }
    ScanState& scan = TheScanState();
    Prepare(scan, options);
    if (options.check)
        return RunCheck(scan, options, out, err, errIsTerminal);
    CliReporter reporter(err, errIsTerminal && !options.quiet, !options.quiet);
    scan.m_pScanDlg = &reporter;
    if (ScanSite())
        scan.m_bScanDone = 1;
    bool cutShort = !scan.TakeLink(1);
    reporter.EndProgress();
    scan.m_pScanDlg = nullptr;
    if (cutShort && !options.quiet)
        err << "The limit of " << scan.m_nMaxLink << " link was reached!\n";
    switch (options.format) {
    case OutputFormat::Tree:
        WriteTree(scan, out);
        break;
    case OutputFormat::Tsv:
        WriteTsv(scan, out);
        break;
    case OutputFormat::Json:
        WriteJson(scan, out);
        break;
    case OutputFormat::Sarif: // refused without --check
    case OutputFormat::Junit:
    case OutputFormat::Github:
        break;
    }
    out.flush();
    int status = (cutShort || reporter.OpenFailures() > 0) ? 1 : 0;
    if (options.sitemap && !WriteMap(scan, options, err))
        status = 1;
    if (!options.sitemapXml.empty() && !WriteXmlMap(scan, options, err))
        status = 1;
    return status;
}
