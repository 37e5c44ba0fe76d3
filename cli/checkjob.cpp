#include "cli/checkjob.h"

#include "check/browsertarget.h"
#include "cli/checksettings.h"
#include "cli/fixcli.h"
#include "cli/githubreport.h"
#include "cli/htmlreport.h"
#include "cli/junitreport.h"
#include "cli/outputguard.h"
#include "cli/reporter.h"
#include "cli/sarifreport.h"
#include "external/externalcheck.h"
#include "external/linkcache.h"
#include "site/disk.h"
#include "site/scanstate.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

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

std::string Absolute(const std::string& path) {
    return path[0] == '/' ? path : CurrentDirectory() + "/" + path;
}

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

namespace {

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
    if (settings.external && *settings.external)
        options.external = true;
    // The reports of the fetch come with it, unless the reports were chosen.
    if (options.external && !options.reportsGiven && !settings.reports)
        options.reports.insert(
            {ReportNameOf(Report::ExternalBroken), ReportNameOf(Report::Redirected)});
}

// Fetches the check's external addresses, the progress on the reporter's line.
void FetchExternal(SiteCheck& result, const ScanOptions& options, CliReporter& reporter,
                   std::ostream& err) {
    ExternalOptions ext;
    ext.fetch.jobs = options.externalJobs;
    ext.fetch.timeoutMs = options.externalTimeout * 1000L;
    ext.fetch.caFile = options.externalCa.empty() ? "" : Absolute(options.externalCa);
    ext.fragments = options.externalFragments;
    ext.maxAgeSeconds = options.externalMaxAge;
    if (!options.noExternalCache)
        ext.cachePath =
            options.externalCache.empty() ? DefaultCachePath() : Absolute(options.externalCache);
    ext.fetch.progress = [&reporter](size_t done, size_t all) {
        reporter.SetProgress("", std::to_string(done) + " of " + std::to_string(all) +
                                     " addresses checked");
    };
    ExternalRun run = CheckExternal(result, ext);
    reporter.EndProgress();
    if (!options.quiet)
        for (const std::string& warning : run.warnings)
            err << "tavisk-scan: " << ShownPath(warning) << '\n';
}

} // namespace

int CheckJob::Prepare(const ScanState& scan, ScanOptions options, std::ostream& err) {
    // The folders on the way to the root are listed once, not for each path asked about.
    disk::CacheScope cache;
    // "./index.html", "." and "site/../site/" name the paths a browser would see: clean
    // them, so that every path below the root (and --ignore) reads the same however typed.
    m_root = disk::OnDiskPath(CleanPath(scan.m_strRoot));
    SettleCutShortRepair(m_root, err);
    std::string cwd = CurrentDirectory();
    std::string settingsPath =
        FindCheckSettings(options.config.empty() ? "" : Absolute(options.config), options.noConfig,
                          cwd.back() == '/' ? cwd : cwd + "/", m_root);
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
    m_settingsPath = hasSettings ? settingsPath : "";
    CheckChoices given;
    given.startName = options.startName;
    given.startNameGiven = options.startNameGiven;
    given.ignore = options.ignore;
    given.siteUrls = options.siteUrls;
    given.cleanUrls = options.cleanUrls;
    m_check = CheckOptionsFor(settings, given);
    ApplySettings(settings, options);
    // Certificates that can not be read would leave their sites untrusted, told as broken.
    if (options.external && !options.externalCa.empty() &&
        (disk::TypeOf(Absolute(options.externalCa)) != disk::EntryType::Regular ||
         ::access(Absolute(options.externalCa).c_str(), R_OK) != 0)) {
        err << "tavisk-scan: --external-ca " << ShownPath(options.externalCa)
            << " is not a file that can be read\n";
        return 2;
    }
    m_ownReports = settings.reports.has_value();
    m_options = options;
    m_start = disk::OnDiskPath(CleanPath(scan.m_strStartFile));
    if (std::string why = CannotOpen(m_start); !why.empty()) {
        if (!options.quiet)
            err << "tavisk-scan: cannot open " << ShownPath(options.startFile) << ": " << why
                << '\n';
        return kCheckCouldNotRun;
    }
    m_check.threads = options.jobs > 0 ? options.jobs - 1 : -1;
    m_htmlPath = options.htmlReport.empty() ? "" : Absolute(options.htmlReport);
    // A page of the site, or any file tavisk did not write, is not replaced by the report.
    if (!m_htmlPath.empty() && !options.force &&
        ReplacesForeignOutput(m_htmlPath, kCheckHtmlStart)) {
        err << "tavisk-scan: " << disk::OnDiskPath(m_htmlPath)
            << " is not a report written by tavisk; it is kept (--force replaces it)\n";
        return kCheckCouldNotRun;
    }
    // External addresses are gathered only for a report that shows them: on a large site
    // they are much of the check's time and memory.
    const std::string external = ReportNameOf(Report::External);
    m_check.listExternal = options.reports.count(external) > 0 ||
                           options.failOn.count(external) > 0 || !m_htmlPath.empty() ||
                           options.external;
    if (!m_htmlPath.empty()) // the report is no orphan of the site it is about
        m_check.ignore.push_back(LiteralGlob(disk::OnDiskPath(m_htmlPath)));
    if (hasSettings) // nor are the site's settings
        m_check.ignore.push_back(LiteralGlob(settingsPath));
    return -1;
}

SiteCheck CheckJob::Check(std::ostream& err, bool progress, const SiteCheck* last) {
    CliReporter reporter(err, progress && !m_options.quiet, !m_options.quiet);
    m_check.progress = [&reporter](size_t read, size_t found) {
        reporter.SetProgress("",
                             std::to_string(read) + " of " + std::to_string(found) + " pages read");
    };
    SiteCheck result = CheckSite(m_start, m_root, m_check);
    m_check.progress = nullptr;
    reporter.EndProgress();
    if (m_options.external)
        FetchExternal(result, m_options, reporter, err);
    if (!m_options.quiet)
        for (const auto& [path, why] : result.unreadable) {
            auto was = last ? last->unreadable.find(path) : result.unreadable.end();
            if (last && was != last->unreadable.end() && was->second == why)
                continue;
            err << "tavisk-scan: " << ShownPath(path) << " can not be read: " << why
                << "; what it refers to is not checked\n";
        }
    return result;
}

ReportSet CheckJob::ReportsFor(const SiteCheck& result) const {
    // A report that fails the check is printed, asked for or not.
    ReportSet reports = m_options.reports;
    for (const std::string& r : m_options.failOn)
        if (ReportSize(result, r) > 0)
            reports.insert(r);
    return reports;
}

int CheckJob::Report(const SiteCheck& result, std::ostream& out, std::ostream& err) const {
    const ReportSet reports = ReportsFor(result);
    const std::string& root = m_root;
    // The CI formats name files as the repository does, from where the job runs.
    std::string base = disk::OnDiskPath(
        CleanPath(m_options.pathBase.empty() ? CurrentDirectory() : Absolute(m_options.pathBase)));
    if (base.empty() || base.back() != '/')
        base += '/';
    switch (m_options.format) {
    case OutputFormat::Json:
        WriteCheckJson(result, root, reports, out, JsonPaths::BelowRoot, m_settingsPath);
        break;
    case OutputFormat::Sarif:
        WriteCheckSarif(result, root, reports, m_options.failOn, base, out);
        break;
    case OutputFormat::Junit:
        WriteCheckJunit(result, root, reports, m_options.failOn, base, out);
        break;
    case OutputFormat::Github:
        WriteCheckGithub(result, root, reports, m_options.failOn, base, out);
        break;
    default:
        if (m_options.byPage)
            WriteCheckByPage(result, root, reports, out);
        else
            WriteCheckText(result, root, reports, out);
    }
    out.flush();
    return WriteHtml(result, err) ? Status(result) : kCheckCouldNotRun;
}

bool CheckJob::WriteHtml(const SiteCheck& result, std::ostream& err) const {
    if (m_htmlPath.empty())
        return true;
    ReportSet reports = ReportsFor(result);
    std::string error;
    // The page to look at lists the external addresses too, unless the reports were chosen;
    // its view by page holds what the text report would.
    ReportSet sections = reports;
    if (!m_options.reportsGiven && !m_ownReports)
        sections.insert(ReportNameOf(Report::External));
    if (WriteCheckHtml(result, m_root, sections, m_htmlPath, error, &reports))
        return true;
    if (!m_options.quiet)
        err << "tavisk-scan: the report " << disk::OnDiskPath(m_htmlPath)
            << " can not be written: " << error << "; any old file is unchanged\n";
    return false;
}

int CheckJob::Status(const SiteCheck& result) const {
    if (result.unreadable.count(m_start))
        return kCheckCouldNotRun;
    // A page that could not be read leaves the check incomplete, whatever --fail-on lists;
    // only --fail-on none asks for 0 whatever is found.
    bool incomplete = !result.unreadable.empty() && !m_options.failOn.empty();
    return AnyFound(result, m_options.failOn) || incomplete ? 1 : 0;
}
