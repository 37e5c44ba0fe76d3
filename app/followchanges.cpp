/*
 * Keeps the window in step with the site's files. A timer runs Poll, which gathers changed paths
 * in m_pending and, once the user is idle, hands them to Update. Update scans again, renews the
 * watches and, if a check was shown, starts another; OnCheckShown then compares that one with the
 * copy in m_before and writes the summary. The scans use m_scanPages through a pointer set by
 * UseScanPages, so it is taken back when following ends or this object goes.
 */
#include "app/followchanges.h"

#include "app/checkrunner.h"
#include "app/healthpane.h"
#include "app/mainframe.h"
#include "app/siteapp.h"
#include "app/treestate.h"
#include "cli/checkdiff.h"
#include "site/disk.h"
#include "site/node.h"
#include "site/profilefile.h"
#include "site/scanner.h"
#include "site/sitewatcher.h"
#include "views/infopane.h"
#include "views/linkmapview.h"
#include "views/treeview.h"

#include <QApplication>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

#include <set>

namespace {

constexpr const char* kSection = "CONFIG";
constexpr const char* kFollowKey = "FollowChanges";
constexpr int kTickMs = 50;

// The View menu, made before the "?" menu if the window has none yet.
QMenu* ViewMenu(QMenuBar* bar) {
    const QList<QAction*> menus = bar->actions();
    for (QAction* a : menus)
        if (a->menu() && a->text().remove('&') == "View")
            return a->menu();
    auto* view = new QMenu("&View", bar);
    // Inserting before the last menu keeps "?" at the end; with a null action insertMenu appends.
    bar->insertMenu(menus.isEmpty() ? nullptr : menus.last(), view);
    return view;
}

} // namespace

CFollowChanges::CFollowChanges(CMainFrame* frame)
    : QObject(frame), m_pFrame(frame), m_pAction(new QAction("Follow changes", this)),
      m_pTimer(new QTimer(this)) {
    m_pAction->setCheckable(true);
    m_pAction->setStatusTip("Scan and check the site again whenever its files change");
    // Any value but "0" turns following on, a missing key too. The state is set before `toggled`
    // is connected, so that starting up does not write the setting back.
    m_pAction->setChecked(GetProfileString(kSection, kFollowKey, "1", theApp().m_szIniPath) != "0");
    ViewMenu(frame->menuBar())->addAction(m_pAction);
    connect(m_pAction, &QAction::toggled, this, &CFollowChanges::SetFollowing);
    m_pTimer->setInterval(kTickMs);
    connect(m_pTimer, &QTimer::timeout, this, &CFollowChanges::Poll);
    connect(frame->m_pHealth, &CHealthPane::CheckShown, this, &CFollowChanges::OnCheckShown);
    if (Following())
        UseScanPages(&m_scanPages);
}

CFollowChanges::~CFollowChanges() {
    // Taken back only if it is still ours; a cache set by someone else stays in use.
    if (ActiveScanPages() == &m_scanPages)
        UseScanPages(nullptr);
}

bool CFollowChanges::Following() const {
    return m_pAction->isChecked();
}

void CFollowChanges::SetFollowing(bool on) {
    // A settings file that cannot be written is no reason to bother the user.
    WriteProfileString(kSection, kFollowKey, on ? "1" : "0", theApp().m_szIniPath);
    if (on) {
        UseScanPages(&m_scanPages);
        Watch();
        return;
    }
    if (ActiveScanPages() == &m_scanPages)
        UseScanPages(nullptr);
    // m_bAwaitCheck is left as it is, so a check already under way still gets its summary.
    m_pTimer->stop();
    m_watcher.reset();
    m_pending.clear();
}

void CFollowChanges::ScanDone() {
    // The scan may be of another site: the old watches, the changes held back and the comparison
    // still awaited no longer apply to it.
    m_watcher.reset();
    m_pending.clear();
    m_bAwaitCheck = false;
    if (Following())
        Watch();
}

void CFollowChanges::Watch() {
    const ScanState& scan = theApp().m_scan;
    if (!scan.m_bScanDone || !scan.m_pRoot)
        return;
    // After a rescan the watcher is still there; it is given the tree again, which takes in
    // folders made since.
    if (!m_watcher)
        m_watcher = std::make_unique<SiteWatcher>();
    disk::CacheScope cache; // each folder on the way is listed once
    m_watcher->WatchTree(disk::OnDiskPath(scan.m_strRoot));
    // The folders of the pages read, hidden ones too, each once.
    std::set<std::string> folders;
    int cursor = 0;
    while (tre* node = scan.m_pRoot->FindNextById(cursor))
        if (node->m_bScanned && node->m_nKind == KIND_HTML)
            folders.insert(node->m_strDir.str());
    for (const std::string& folder : folders)
        m_watcher->Watch(disk::OnDiskPath(folder));
    std::string notice = m_watcher->TakeNotice();
    if (!notice.empty())
        Tell(QString::fromStdString(notice));
    m_pTimer->start();
}

bool CFollowChanges::UserBusy() const {
    // An update empties the tree and replaces its nodes, which must not happen under an open menu
    // or a drag. A running check counts as busy too, so changes wait for its end.
    return QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
           QApplication::mouseButtons() != Qt::NoButton || theApp().m_scan.m_pScanDlg ||
           m_pFrame->m_pHealth->Runner().Running();
}

void CFollowChanges::Poll() {
    if (!m_watcher)
        return;
    SiteChanges changes;
    if (m_watcher->Next(changes, 0)) {
        m_pending.insert(m_pending.end(), changes.paths.begin(), changes.paths.end());
        if (changes.overflow) { // anything may have changed, folders made among it
            // The root stands in for the lost paths; being in the list, it is enough to bring on
            // an update.
            m_pending.push_back(disk::OnDiskPath(theApp().m_scan.m_strRoot));
            m_watcher->WatchTree(m_pending.back());
        }
    }
    if (m_pending.empty() || UserBusy())
        return;
    std::vector<std::string> changed;
    // The list is emptied before the update, so what comes later belongs to the next round. A file
    // saved twice counts once: a.htm, b.htm, a.htm is reported as 2 files.
    changed.swap(m_pending);
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    Update(changed);
}

void CFollowChanges::Update(const std::vector<std::string>& changed) {
    CHealthPane* health = m_pFrame->m_pHealth;
    const CheckOutcome* shown = health->Outcome();
    // Copied before the rescan, because the pane will hold another outcome when the two are
    // compared.
    m_before = shown ? std::make_unique<SiteCheck>(shown->check) : nullptr;
    m_changed = changed;
    Rescan();
    Watch();
    const ScanState& scan = theApp().m_scan;
    // With the start file gone, the scan failed or no check shown before, only the plain message
    // below is given.
    if (m_before && scan.m_bScanDone &&
        disk::TypeOf(disk::OnDiskPath(scan.m_strStartFile)) == disk::EntryType::Regular) {
        // Set before the check is started, so that OnCheckShown finds it whenever the signal
        // comes.
        m_bAwaitCheck = true;
        health->OnCheckSite();
        return;
    }
    size_t n = changed.size();
    Tell(
        QString("%1 %2 changed: the site was scanned again").arg(n).arg(n == 1 ? "file" : "files"));
    emit Updated();
}

// What the "Root file start" command does, with the last scan's choices, without its progress
// window and its message on the link limit: the user asked for that limit, and sees the scan
// end there again.
void CFollowChanges::Rescan() {
    ScanState& scan = theApp().m_scan;
    WinVista* tree = m_pFrame->m_pTreeView;
    // The open branches and the selection are read from the old nodes first, and put back below on
    // the new ones.
    TreeState state;
    if (scan.m_pRoot)
        state.Save(*tree, scan.m_pRoot, m_pFrame->m_pSelNode);
    m_pFrame->m_pHealth->ScanStarting();
    PrepareScan(scan, m_pFrame->LastChoice());
    // The map view and the frame point into the old node tree; they are cleared before the new
    // scan builds another.
    m_pFrame->m_pMapView->m_pCurNode = nullptr;
    m_pFrame->m_pMapView->ClearHitRects();
    m_pFrame->m_pSelNode = nullptr;
    tree->DeleteAllItems();
    if (ScanSite()) {
        tree->InsertNodes(nullptr, &scan.m_pRoot);
        scan.m_bScanDone = 1;
    }
    scan.TakeLink(1);
    m_pFrame->m_pHealth->ScanDone();
    if (scan.m_pRoot)
        state.Restore(*tree, scan.m_pRoot);
    m_pFrame->m_pMapView->viewport()->update();
    m_pFrame->m_pInfoView->update();
}

void CFollowChanges::OnCheckShown() {
    // A check the user started finds the flag clear and is not compared.
    if (!m_bAwaitCheck)
        return;
    m_bAwaitCheck = false;
    const CheckOutcome* shown = m_pFrame->m_pHealth->Outcome();
    if (!shown || !m_before)
        return;
    CheckDiff diff = DiffChecks(*m_before, shown->check, AllReports());
    Tell(QString::fromStdString(ChangeSummary(m_changed, diff)));
    m_before.reset();
    emit Updated();
}

void CFollowChanges::Tell(const QString& text) {
    // Kept as well, since a menu's status tip can replace the message in the status bar.
    m_summary = text;
    m_pFrame->statusBar()->showMessage(text);
}
