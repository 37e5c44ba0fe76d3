#include "cli/scancli.h"

#include "cli/checkreport.h"
#include "cli/formats.h"
#include "cli/options.h"
#include "cli/reporter.h"
#include "site/disk.h"
#include "site/paths.h"
#include "site/scanstate.h"

#include <cerrno>
#include <ostream>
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

std::string FolderOf(const std::string& file) {
    return file.substr(0, file.rfind('/') + 1);
}

void Prepare(ScanState& scan, const ScanOptions& options) {
    ScanChoice choice;
    choice.lookForFile = options.exploreFolders ? 0 : 1;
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

// The site checks, on the pages reachable from the start file.
int RunCheck(const ScanState& scan, const ScanOptions& options, std::ostream& out) {
    std::string root = disk::OnDiskPath(scan.m_strRoot);
    SiteCheck check = CheckSite(disk::OnDiskPath(scan.m_strStartFile), root, options.startName);
    ReportSet reports, failOn;
    std::string bad;
    ParseReports(options.reports, reports, bad);
    ParseReports(options.failOn, failOn, bad);
    if (options.format == OutputFormat::Json)
        WriteCheckJson(check, reports, out);
    else
        WriteCheckText(check, root, reports, out);
    out.flush();
    return AnyFound(check, failOn) ? 1 : 0;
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
    if (options.help) {
        out << kUsageText;
        return 0;
    }
    if (options.version) {
        out << "tavisk-scan 0.1.0\n";
        return 0;
    }
    ScanState& scan = TheScanState();
    Prepare(scan, options);
    if (options.check)
        return RunCheck(scan, options, out);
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
    }
    out.flush();
    int status = (cutShort || reporter.OpenFailures() > 0) ? 1 : 0;
    if (options.sitemap && !WriteMap(scan, options, err))
        status = 1;
    return status;
}
