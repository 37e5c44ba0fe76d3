#include "cli/scancli.h"

#include "check/browsertarget.h"
#include "cli/checkjob.h"
#include "cli/checkreport.h"
#include "cli/fixcli.h"
#include "cli/formats.h"
#include "cli/githubreport.h"
#include "cli/htmlreport.h"
#include "cli/junitreport.h"
#include "cli/options.h"
#include "cli/reporter.h"
#include "cli/sarifreport.h"
#include "cli/watchcli.h"
#include "site/disk.h"
#include "site/paths.h"
#include "site/scanner.h"
#include "site/scanstate.h"
#include "sitemap/mapheader.h"
#include "sitemap/sitemapxml.h"

#include <algorithm>
#include <cerrno>
#include <ostream>
#include <unistd.h>

namespace {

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

int RunCheck(const ScanState& scan, const ScanOptions& options, std::ostream& out,
             std::ostream& err, bool errIsTerminal) {
    CheckJob job;
    int status = job.Prepare(scan, options, err);
    if (status >= 0)
        return status;
    if (options.watch)
        return RunCheckWatch(job, out, err, errIsTerminal);
    SiteCheck result = job.Check(err, errIsTerminal);
    return job.Report(result, out, err);
}

} // namespace

int runScan(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            bool errIsTerminal) {
    ScanOptions options;
    std::string error;
    if (AsksForFix(args)) {
        FixArgs fix;
        if (!ParseFixArgs(args, fix, error)) {
            err << "tavisk-scan: " << error << "\nTry 'tavisk-scan --help'.\n";
            return 2;
        }
        options.startFile = fix.startFile;
        options.rootDir = fix.rootDir;
        Prepare(TheScanState(), options);
        return RunFix(TheScanState(), fix, out, err);
    }
    if (!ParseScanOptions(args, options, error)) {
        err << "tavisk-scan: " << error << "\nTry 'tavisk-scan --help'.\n";
        return 2;
    }
    if (options.help) {
        out << kUsageText;
        return 0;
    }
    if (options.version) {
        out << "tavisk-scan " TAVISK_VERSION "\n";
        return 0;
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
