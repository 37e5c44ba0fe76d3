#pragma once

// The state of one scan of a site, and the link budget that bounds it.

#include "site/treeindex.h"

#include <cstdint>
#include <string>

class tre;

// What the scan tells its front end: the progress window of the desktop program, or the
// command line's stderr.
class ScanReporter {
public:
    virtual ~ScanReporter() = default;
    // Controls 1031 and 1032 of the progress window.
    virtual void SetProgress(const std::string& strCurLink, const std::string& strLinkCount) = 0;
    // A page that could not be opened: text "Invalid Open", caption "filer".
    virtual void ShowOpenFailure(const std::string& strText, const std::string& strCaption,
                                 const std::string& strPath) = 0;
    // The level of the references being made, as it rises in shortest-path order.
    virtual void SetDepth(int nLevel) { (void)nLevel; }
};

// The link limit of a scan when none is chosen, the least any front end takes, and the most
// each one takes: the command line's --max-link and the root file dialog's "Max link" field.
constexpr int32_t kMaxLinkDefault = 10000;
constexpr int32_t kMaxLinkLeast = 1;
constexpr int32_t kMaxLinkCommandLine = 10000000;
constexpr int32_t kMaxLinkDialog = 32000;

struct ScanState {
    int32_t m_nMaxLink = kMaxLinkDefault;
    std::string m_strStartName = "index.htm";
    int32_t m_bLookForFile = 1;
    // 1: pages and folders are read breadth first, each at its shortest click path from the
    // start page, and the ids given again in pre-order when the scan ends; 0: depth first.
    int32_t m_bShortestPaths = 0;
    std::string m_strStartFile;
    std::string m_strRoot;
    // When not empty, the root's reference: the start file's path below the root folder, so
    // that a start file in a sub-folder is that file. Empty: its name after the last "/".
    std::string m_strStartReference;
    tre* m_pRoot = nullptr;
    int32_t m_nLinkCount = 0;
    int32_t m_nScanned = 0;
    int32_t m_bScanDone = 0;
    ScanReporter* m_pScanDlg = nullptr;
    // Threads that read pages, the scan's own among them; 0: as many as the process may use.
    int32_t m_nJobs = 0;

    // The two progress texts are process-wide.
    static std::string m_strCurLink;
    static std::string m_strLinkCount;

    // Grants a link (1) while the counter has not passed the limit, else refuses (0).
    int TakeLink(int n);

    // Destroys the tree of the last scan; m_pRoot becomes null.
    void DestroyTree();

    // Accepted nodes by path and nodes by id of the tree under m_pRoot.
    TreeIndex m_index;
};

// Hands the scan a reporter for one scope; the scan has none again when the scope ends, by
// whatever way it ends.
class ReporterScope {
public:
    ReporterScope(ScanState& scan, ScanReporter& reporter) : m_scan(scan) {
        m_scan.m_pScanDlg = &reporter;
    }
    ~ReporterScope() { m_scan.m_pScanDlg = nullptr; }
    ReporterScope(const ReporterScope&) = delete;
    ReporterScope& operator=(const ReporterScope&) = delete;

private:
    ScanState& m_scan;
};

// What the user chose for a scan: the root file dialog's values, or the command line's.
struct ScanChoice {
    std::string startFile; // as typed
    std::string rootDir;   // as typed, with its trailing "/"
    int lookForFile = 1;
    std::string startName = "index.htm";
    int maxLink = kMaxLinkDefault;
    int shortestPaths = 0;
    std::string startReference = {}; // the start file below the root; empty: its name
};

// Takes the choices into the scan state as "Root file start" does before it scans: the start
// file with forward slashes, the root also in lower case (the disk is reached with the user's
// spelling), the counters reset.
void PrepareScan(ScanState& scan, const ScanChoice& choice);

// The one scan state of the process.
ScanState& TheScanState();

constexpr const char* kInvalidOpenText = "Invalid Open";
constexpr const char* kInvalidOpenCaption = "filer";
// Told like a page that cannot be opened, with the caption above: a folder that cannot be
// listed to its end, and a page whose text finds no memory.
constexpr const char* kListFailedText = "Cannot list the folder";
constexpr const char* kNoMemoryText = "Not enough memory for the page";
