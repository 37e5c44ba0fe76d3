/*
 * Sets up the process-wide scan state, counts its links against the limit and frees its tree.
 */
#include "site/scanstate.h"

#include "site/disk.h"
#include "site/node.h"
#include "site/paths.h"

std::string ScanState::m_strCurLink;
std::string ScanState::m_strLinkCount;

ScanState& TheScanState() {
    static ScanState state;
    return state;
}

// The limit is tested before `n` is added, so the counter can end above it: from 0 with a limit of
// 10, calls with 1 are granted eleven times and leave it at 11.
int ScanState::TakeLink(int n) {
    if (m_nLinkCount > m_nMaxLink)
        return 0;
    m_nLinkCount += n;
    return 1;
}

void ScanState::DestroyTree() {
    // Emptied first, so that it never refers to deleted nodes.
    m_index.Reset();
    while (m_pRoot) {
        // Read before the delete, which frees the node holding it.
        tre* next = m_pRoot->m_pNext;
        delete m_pRoot; // takes itself out of the root list
        m_pRoot = next;
    }
}

void PrepareScan(ScanState& scan, const ScanChoice& choice) {
    scan.m_bLookForFile = choice.lookForFile ? 1 : 0;
    scan.m_bShortestPaths = choice.shortestPaths ? 1 : 0;
    scan.m_strStartName = choice.startName;
    scan.m_nMaxLink = choice.maxLink;
    scan.m_bScanDone = 0;
    scan.m_strStartFile = choice.startFile;
    ToForwardSlashes(scan.m_strStartFile);
    scan.m_strStartReference = choice.startReference;
    std::string spelled = choice.rootDir;
    ToForwardSlashes(spelled);
    scan.m_strRoot = spelled;
    ToLowerAscii(scan.m_strRoot);
    disk::SetRootSpelling(scan.m_strRoot, spelled);
    scan.m_nLinkCount = 0;
}
