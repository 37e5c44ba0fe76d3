/*
 * Builds throwaway folders for tests and runs scans over them. RunScan leaves its tree in the one
 * shared scan state, where TreeNodes and TreeRows find it, so a test must scan first and look
 * before the next scan.
 */
#include "tests/support/tempsite.h"

#include "site/disk.h"
#include "site/node.h"
#include "site/paths.h"
#include "site/scanner.h"
#include "site/scanstate.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

TempSite::TempSite(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so pattern then holds the real folder name.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_root = pattern + "/";
}

TempSite::~TempSite() {
    // With an error code the removal reports failure without throwing from the destructor.
    std::error_code ec;
    fs::remove_all(m_root, ec);
}

std::string TempSite::LowerRoot() const {
    std::string lower = m_root;
    ToLowerAscii(lower);
    return lower;
}

void TempSite::Write(const std::string& rel, const std::string& content) const {
    fs::path p = m_root + rel;
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of the statement, so the content is written out
    // before a scan starts.
    std::ofstream(p, std::ios::binary) << content;
}

void TempSite::MakeDir(const std::string& rel) const {
    fs::create_directories(m_root + rel);
}

void TempSite::MakeFifo(const std::string& rel) const {
    if (::mkfifo((m_root + rel).c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo failed");
}

int RunScan(const ScanRequest& request, bool* limitGranted) {
    ScanState& scan = TheScanState();
    PrepareScan(scan, {request.startFile, request.root, request.lookForFile, request.startName,
                       request.maxLink, request.shortestPaths});
    int built = ScanSite();
    if (built)
        scan.m_bScanDone = 1;
    // Asked after the scan, so it tells whether the budget still had room for one more link.
    bool granted = scan.TakeLink(1) != 0;
    if (limitGranted)
        *limitGranted = granted;
    return built;
}

int RunScan(const TempSite& site, const std::string& startRel, int lookForFile, int maxLink) {
    ScanRequest request;
    request.startFile = site.Path(startRel);
    request.root = site.Root();
    request.lookForFile = lookForFile;
    request.maxLink = maxLink;
    return RunScan(request);
}

std::vector<const tre*> TreeNodes() {
    std::vector<const tre*> out;
    std::vector<const tre*> stack{TheScanState().m_pRoot};
    while (!stack.empty()) {
        const tre* n = stack.back();
        stack.pop_back();
        if (!n)
            continue;
        out.push_back(n);
        // The sibling goes on the stack before the child, so the child comes off first and a whole
        // subtree precedes the next sibling. Null pointers are pushed too and skipped above.
        stack.push_back(n->m_pNext);
        stack.push_back(n->m_pChild);
    }
    return out;
}

std::vector<std::string> TreeRows() {
    std::vector<std::string> rows;
    const std::string& root = TheScanState().m_strRoot;
    for (const tre* node : TreeNodes()) {
        std::string path = node->m_strPath;
        // The temporary root differs from run to run; with root "/tmp/a/", "/tmp/a/x.htm" becomes
        // "~/x.htm".
        if (path.compare(0, root.size(), root) == 0)
            path = "~/" + path.substr(root.size());
        rows.push_back(std::to_string(node->m_nLevel) + " " + std::to_string(node->m_nKind) + " " +
                       (node->m_bScanned ? "1" : "0") + " " + path);
    }
    return rows;
}

// Takes direct children only, in sibling order; node must not be null.
std::vector<std::string> ChildLinks(const tre* node) {
    std::vector<std::string> links;
    for (const tre* c = node->m_pChild; c; c = c->m_pNext)
        links.push_back(c->m_strLink);
    return links;
}
