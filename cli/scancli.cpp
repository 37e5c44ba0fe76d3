/*
 * Carries one tavisk-scan command from its arguments to its exit status. runScan parses the
 * options and sends the repairs and undo to RunRepair; otherwise it settles the start file and
 * root, fills the shared scan state and either hands it to the check or scans, prints the listing
 * and writes the site maps. ResolveStart has to run before Prepare, since it may rewrite the two
 * paths that Prepare reads. Messages go to `err`, so `out` can be piped. Bad arguments give status
 * 2; a scan that ran but was cut short, or could not write a map, gives 1.
 */
#include "cli/scancli.h"

#include "check/browsertarget.h"
#include "cli/checkjob.h"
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
#include "cli/undocli.h"
#include "cli/watchcli.h"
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

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Anything that exists and is no folder counts, a device or FIFO included. Links are followed, so
// a dangling one counts as absent.
bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// A folder with its trailing "/", "." and ".." resolved.
std::string CleanFolder(std::string folder) {
    // The folder must not be empty, as back() on an empty string is undefined.
    if (folder.back() != '/')
        folder += '/';
    return CleanPath(folder);
}

// `folder` must end in "/", or "/site" would take in "/site2/a.htm". The folder itself is not
// below itself. Both are taken by value because they are lowered in place: "/Site/a.htm" lies
// below "/site/".
bool Below(std::string path, std::string folder) {
    ToLowerAscii(path); // the disk is reached without regard to case
    ToLowerAscii(folder);
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0;
}

// The same, where the two are spelled through different links.
bool RealBelow(const std::string& path, const std::string& folder) {
    // Only the file's folder is resolved; its last name is kept as given, so the file need not
    // exist and, if it is a link, is not followed. A folder that cannot be resolved gives false.
    // realpath drops the final "/", which is why it is added again to both.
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
    // A copy, made absolute for the tests only: unless START_FILE is a folder read as a page, the
    // caller's strings stay as typed and Prepare makes them absolute itself.
    std::string start = startFile;
    ToForwardSlashes(start);
    start = Absolute(start);
    if (pageOnly && IsFolder(start)) {
        std::string folder = CleanFolder(start);
        std::string name = startName ? *startName : "index.htm";
        // With both files present index.htm wins, and with neither it stays the name, so a later
        // message about the start file has one to show. A name given by the user is taken without
        // looking for it.
        if (!startName && !IsFile(folder + name) && IsFile(folder + "index.html"))
            name = "index.html";
        startFile = folder + name;
        if (rootDir.empty())
            rootDir = folder;
        return true;
    }
    // Prepare will take the start file's own folder as the root, so there is nothing to compare.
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
    // The spelled paths are compared first; the disk is asked to resolve links only when they do
    // not match. `asFolder` has a "/" added, so a start of "/site" equals the root "/site/".
    if (Below(cleanStart, root) || asFolder == lowerRoot || RealBelow(cleanStart, root))
        return true;
    error = "START_FILE " + ShownPath(cleanStart) + " is not inside ROOT_DIR " + ShownPath(root);
    return false;
}

// The start file is made absolute before the root is chosen, because without ROOT_DIR the root is
// taken from it. lookForFile is the reverse of exploreFolders: exploring folders sets it to 0.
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

// An existing file that tavisk did not write is kept unless --force is given, and this is tested
// before anything is written. False only turns the exit status to 1; the listing is already out by
// then.
bool WriteMap(const ScanState& scan, const ScanOptions& options, std::ostream& err) {
    std::string path =
        options.sitemapPath.empty() ? scan.m_strRoot + kSiteMapName : Absolute(options.sitemapPath);
    if (!options.force && ReplacesForeignFile(path)) {
        err << "tavisk-scan: " << disk::OnDiskPath(path)
            << " is not a site map written by tavisk; it is kept (--force replaces it)\n";
        return false;
    }
    std::string error;
    // There is no default case, so a compiler can warn when a MapResult is left out; the return
    // after the switch serves a value outside the enum.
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

// Addresses over the length limit are left out with a warning and do not count as a failure.
// --quiet hides that warning but not the error of a failed write.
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
    // A negative status means the check may go on; zero or more is already the exit status.
    int status = job.Prepare(scan, options, err);
    if (status >= 0)
        return status;
    // The watch makes its own first check, so none is made here before it.
    if (options.watch)
        return RunCheckWatch(job, out, err, errIsTerminal);
    SiteCheck result = job.Check(err, errIsTerminal);
    return job.Report(result, out, err);
}

// --fix case and --move: the repair's own arguments from the command line.
int RunRepair(ScanOptions& options, std::ostream& out, std::ostream& err) {
    FixArgs fix;
    // For an undo this value does not last: ParseUndoArgs sets it to "undo".
    fix.what = options.move ? "move" : options.fixWhat;
    fix.write = options.write;
    fix.moveFrom = options.moveFrom;
    fix.moveTo = options.moveTo;
    fix.quiet = options.quiet;
    fix.startName = options.startName;
    fix.startNameGiven = options.startNameGiven;
    fix.jobs = options.jobs;
    fix.leaveStub = options.leaveStub;
    fix.force = options.force;
    fix.list = options.list;
    std::string error;
    // An undo takes its path from the words after --undo and skips both ResolveStart and the test
    // that the start page opens: ParseUndoArgs asks only that the path exists.
    if (options.undo) {
        if (!ParseUndoArgs(options.undoWords, fix, error)) {
            err << "tavisk-scan: " << error << "\nTry 'tavisk-scan --help'.\n";
            return 2;
        }
        options.startFile = fix.startFile;
        options.rootDir = fix.rootDir;
        Prepare(TheScanState(), options);
        return RunFix(TheScanState(), fix, out, err);
    }
    if (!ResolveStart(options.startFile, options.rootDir,
                      options.startNameGiven ? &options.startName : nullptr, true, error)) {
        err << "tavisk-scan: " << error << "\nTry 'tavisk-scan --help'.\n";
        return 2;
    }
    Prepare(TheScanState(), options);
    // Comes after Prepare, which sets the start file in the scan state. The path tested is the one
    // spelled as on disk, while the message shows the option's own spelling.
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
    // Help and version are excluded here so that they win over a repair: "--move --help" prints
    // the help and changes nothing.
    if (!options.help && !options.version && (options.fix || options.move || options.undo))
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
    // The scan state is shared and the reporter is local, so the pointer is taken back below
    // before the reporter is destroyed.
    scan.m_pScanDlg = &reporter;
    if (ScanSite())
        scan.m_bScanDone = 1;
    // A refusal of one more link is read as the limit having ended the scan early.
    bool cutShort = !scan.TakeLink(1);
    // Ends the progress line first, so that the messages below do not run into it.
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
    // The listing is pushed out before the maps are written, so their messages follow it when both
    // streams share a terminal.
    out.flush();
    // Each later step can only raise the status to 1, and a failure of the first map does not keep
    // the second from being tried.
    int status = (cutShort || reporter.OpenFailures() > 0) ? 1 : 0;
    if (options.sitemap && !WriteMap(scan, options, err))
        status = 1;
    if (!options.sitemapXml.empty() && !WriteXmlMap(scan, options, err))
        status = 1;
    return status;
}
