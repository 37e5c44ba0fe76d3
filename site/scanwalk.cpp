#include "site/scanwalk.h"

#include "site/disk.h"
#include "site/linkrules.h"
#include "site/node.h"
#include "site/readahead.h"
#include "site/scanpages.h"
#include "site/scanstate.h"

#include <algorithm>
#include <exception>
#include <limits>

namespace {
ScanWalk* g_pActive = nullptr;

void ReadNow(tre* node) {
    if (node->m_nKind == KIND_FOLDER)
        node->ExploreFolder();
    else
        node->ReadPage();
}

// A page accepted in its turn but left waiting when the budget ran out carries its file's size
// all the same, as a page that was read does; the same pages as reading would are left at 0.
void SizeUnreadPage(tre* node) {
    const std::string path = node->m_strPath.str();
    if (node->m_nKind != KIND_HTML || path.find("sitemap.html") != std::string::npos ||
        !disk::WithinRoot(path) || disk::TypeOf(path) != disk::EntryType::Regular)
        return;
    disk::File file;
    if (file.OpenOnDisk(disk::OnDiskPath(path)))
        node->m_nSize =
            int32_t(std::min<int64_t>(file.Length(), std::numeric_limits<int32_t>::max()));
}
} // namespace

ScanWalk::ScanWalk(ScanOrder order) : m_order(order), m_pOuter(g_pActive) {
    g_pActive = this;
}

ScanWalk::~ScanWalk() {
    PopAll();
    m_readAhead.reset(); // the helpers stop and are joined before the walk is gone
    g_pActive = m_pOuter;
}

ReadAhead* ScanWalk::ActiveReadAhead() {
    return g_pActive ? g_pActive->m_readAhead.get() : nullptr;
}

void ScanWalk::StartReadAhead() {
    // A scan that finds its pages kept reads the few that changed itself.
    ScanPageCache* kept = ActiveScanPages();
    if (kept && !kept->Empty())
        return;
    const ScanState& scan = TheScanState();
    ReadAhead::Settings settings;
    settings.root = scan.m_strRoot;
    settings.onDiskRoot = disk::SpelledPath(scan.m_strRoot);
    settings.startName = scan.m_strStartName;
    settings.lookForFile = scan.m_bLookForFile != 0;
    settings.breadthFirst = m_order == ScanOrder::ShortestPaths;
    settings.most = size_t(std::max(scan.m_nMaxLink, 0)) + 2;
    settings.identify = kept != nullptr;
    if (scan.m_nJobs > 0) // helpers besides the scan's own thread
        settings.helpers = scan.m_nJobs - 1;
    try {
        m_readAhead = ReadAhead::Start(settings);
    } catch (const std::exception&) { // no memory or no thread: the scan reads on its own
        m_readAhead.reset();
    }
}

ScanWalk* ScanWalk::Active() {
    return g_pActive;
}

void ScanWalk::Read(tre* node) {
    ScanWalk* walk = Active();
    if (walk && walk->m_order == ScanOrder::ShortestPaths)
        walk->m_waiting.push_back(node);
    else
        ReadNow(node);
}

void ScanWalk::PushPage(tre* node, ReferenceList refs) {
    ShowDepth(node);
    // A long page below the new one lets go of the references it has taken up: a deep walk
    // holds only what it has left to take up.
    if (!m_stack.empty()) {
        Frame& below = m_stack.back();
        if (below.items.Bytes() >= kWorthCompacting && 2 * below.next >= below.items.Count()) {
            below.items.DropFirst(below.next);
            below.next = 0;
        }
    }
    m_stack.push_back({node, std::move(refs)});
}

void ScanWalk::PushFolder(tre* node, ReferenceList names) {
    ShowDepth(node);
    m_stack.push_back({node, std::move(names)});
}

void ScanWalk::ShowDepth(const tre* node) {
    // Only in shortest-path order does the depth of the references being made rise steadily.
    ScanReporter* reporter = TheScanState().m_pScanDlg;
    if (m_order != ScanOrder::ShortestPaths || !reporter || node->m_nLevel + 1 == m_nShownDepth)
        return;
    m_nShownDepth = node->m_nLevel + 1;
    reporter->SetDepth(m_nShownDepth);
}

void ScanWalk::Pop() {
    m_stack.pop_back();
}

void ScanWalk::PopAll() {
    while (!m_stack.empty())
        Pop();
    m_waiting.clear();
}

bool ScanWalk::ReadNextWaiting() {
    while (m_stack.empty() && !m_waiting.empty()) {
        tre* node = m_waiting.front();
        m_waiting.pop_front();
        ReadNow(node); // pushes a frame unless the node yields nothing to take up
    }
    return !m_stack.empty();
}

void ScanWalk::Run() {
    const ScanState& scan = TheScanState();
    while (!m_stack.empty() || ReadNextWaiting()) {
        // A refused link stays refused: nothing further can be made in this scan. Depth first
        // that is known as soon as the counter passes the limit; in shortest-path order the
        // pages already accepted are still read until one offers a reference.
        bool spent = scan.m_nLinkCount > scan.m_nMaxLink;
        if (spent && m_order == ScanOrder::DepthFirst)
            break;
        Frame& top = m_stack.back();
        if (top.next >= top.items.Count()) {
            Pop();
            continue;
        }
        // Every reference kept yields one: once the budget is spent the walk ends here.
        if (spent)
            break;
        tre* node = top.node;
        m_strItem.assign(top.items.At(top.next++));
        node->AddChild(m_strItem); // may push or queue the child, which moves the frames
    }
    for (tre* node : m_waiting)
        SizeUnreadPage(node);
    PopAll();
}
