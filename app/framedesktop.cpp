// What a Linux desktop program is expected to do, beside the commands of the old menus:
// shortcuts, Rescan, the recent sites, Quit, Help, a dropped page, the title, and the window
// as the user left it.

#include "app/editorlaunch.h"
#include "app/healthpane.h"
#include "app/helpreader.h"
#include "app/launchwatch.h"
#include "app/mainframe.h"
#include "app/messages.h"
#include "app/rootfiledlg.h"
#include "app/siteapp.h"
#include "site/disk.h"
#include "site/node.h"
#include "site/paths.h"
#include "site/profilefile.h"
#include "site/recentroots.h"
#include "views/infopane.h"
#include "views/splitted.h"
#include "views/treeview.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontInfo>
#include <QHeaderView>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeView>

namespace {

constexpr const char* kWindow = "WINDOW";
// Both ends are allowed; RestoreWindowState leaves a saved font outside them unused.
constexpr int kSmallestFont = 4, kLargestFont = 200; // pixels

QAction* Prompted(QObject* parent, const QString& text, const QString& prompt,
                  const QKeySequence& keys = {}) {
    auto* action = new QAction(text, parent);
    action->setStatusTip(prompt);
    action->setShortcut(keys);
    return action;
}

// A local page among the dropped addresses, or empty.
QString DroppedPage(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return {};
    // The first match wins. toLocalFile() is empty for a web address, so such addresses are passed
    // over, and INDEX.HTM counts as a page as well as index.html.
    for (const QUrl& url : data->urls()) {
        QString path = url.toLocalFile();
        if (!path.isEmpty() && QFileInfo(path).isFile() &&
            (path.endsWith(".htm", Qt::CaseInsensitive) ||
             path.endsWith(".html", Qt::CaseInsensitive)))
            return path;
    }
    return {};
}

// Qt hands out window states as binary bytes; Base64 makes them one line of plain text that the
// settings file can hold.
std::string Encoded(const QByteArray& bytes) {
    return bytes.toBase64().toStdString();
}

QByteArray Decoded(const std::string& text) {
    return QByteArray::fromBase64(QByteArray::fromStdString(text));
}

} // namespace

void CMainFrame::BuildDesktopCommands() {
    // Relies on the menus being there already, with File first, "Root file start" as its first
    // entry and the help menu last.
    QMenu* file = menuBar()->actions().first()->menu();
    QAction* start = file->actions().first(); // "Root file start"
    start->setShortcut(QKeySequence::Open);
    // Both new entries go in front of this one, which gives the order start, Rescan, Recent sites,
    // then the rest. If there is no second entry, value(1) is null and they are appended.
    QAction* after = file->actions().value(1);
    m_pRescan = Prompted(this, "Rescan", "Scan the site again with the same choices",
                         QKeySequence(Qt::Key_F5));
    m_pRescan->setEnabled(false);
    connect(m_pRescan, &QAction::triggered, this, &CMainFrame::OnRescan);
    file->insertAction(after, m_pRescan);
    m_pRecentMenu = new QMenu("Recent sites", file);
    m_pRecentMenu->menuAction()->setStatusTip("Scan one of the ten sites scanned last");
    file->insertMenu(after, m_pRecentMenu);
    // Filled each time it opens, so it shows what the settings file holds at that moment.
    connect(m_pRecentMenu, &QMenu::aboutToShow, this, &CMainFrame::FillRecentMenu);
    file->addSeparator();
    QAction* quit = Prompted(this, "Quit", "Close the window and end tavisk", QKeySequence::Quit);
    connect(quit, &QAction::triggered, this, &QWidget::close);
    file->addAction(quit);
    QMenu* help = menuBar()->actions().last()->menu();
    QAction* manual = Prompted(this, "Help", "Read the manual", QKeySequence::HelpContents);
    connect(manual, &QAction::triggered, this, &CMainFrame::OnHelp);
    help->insertAction(help->actions().value(0), manual);

    // Stays hidden until OfferWrittenMap has a path for it. The path is read at the click, so the
    // button opens the map written last.
    m_pOpenMap = new QPushButton("Open site map", this);
    m_pOpenMap->setFlat(true);
    m_pOpenMap->hide();
    statusBar()->insertPermanentWidget(0, m_pOpenMap);
    connect(m_pOpenMap, &QPushButton::clicked, this,
            [this] { CSiteApp::OpenWithViewer(m_strWrittenMap); });
    setAcceptDrops(true);
}

void CMainFrame::OnRescan() {
    // Before a first choice of site there is nothing to repeat.
    if (!m_lastChoice.startFile.empty() || !m_lastChoice.rootDir.empty())
        ScanAgain({}, {}, true);
}

void CMainFrame::OnHelp() {
    // A handler set here replaces all the ways below, which are tried in turn: the manual page,
    // the README window, a plain message.
    if (m_showHelp) {
        m_showHelp();
        return;
    }
    // The manual page, in the user's terminal; else where to find the help.
    QProcess where;
    where.start("man", {"-w", "tavisk"});
    // "man -w" only looks for the page and fails if there is none. A missing or slow man counts as
    // no page, after three seconds at most.
    const bool hasPage = where.waitForFinished(3000) && where.exitCode() == 0;
    std::vector<std::string> terminal = TerminalPrefix();
    if (hasPage && !terminal.empty()) {
        QStringList args;
        // The first word is the program and the rest lead its arguments: with gnome-terminal this
        // runs gnome-terminal -- man tavisk.
        for (size_t i = 1; i < terminal.size(); ++i)
            args << QString::fromStdString(terminal[i]);
        args << "man"
             << "tavisk";
        StartWatched({QString::fromStdString(terminal[0]), args, {}, "Help"});
        return;
    }
    // No manual page (a build tree, a copy run from its folder): the README, in a window,
    // one at a time.
    if (auto* open = findChild<QTextBrowser*>("readme")) {
        // A README window that is already open is brought to the front instead of opening a
        // second.
        open->window()->raise();
        open->window()->activateWindow();
        return;
    }
    std::string readme =
        FindReadme(QCoreApplication::applicationDirPath().toStdString(), TAVISK_SOURCE_README);
    if (!readme.empty() && ShowReadme(this, readme))
        return;
    messages::Show(this,
                   "tavisk scans a site from its start page: File › Root file start (Ctrl+O).\n"
                   "Read \"man tavisk\" and \"tavisk-scan --help\" in a terminal, or the "
                   "README of the sources, for the whole manual.",
                   "Help", QMessageBox::Information);
}

void CMainFrame::FillRecentMenu() {
    // The entries of the last opening belong to the menu, so clear() deletes them together with
    // their connections.
    m_pRecentMenu->clear();
    RecentList starts, roots;
    LoadRecentRoots(theApp().m_szIniPath, starts, roots);
    for (size_t k = 0; k < starts.size(); ++k) {
        // The list can have unused places, which are empty.
        if (starts[k].empty())
            continue;
        QAction* a = m_pRecentMenu->addAction(QString::fromStdString(starts[k]));
        a->setStatusTip(
            QString("Scan %1 with the root %2")
                .arg(QString::fromStdString(starts[k]), QString::fromStdString(roots[k])));
        // Copied for the lambda, as both lists are gone by the time an entry is clicked.
        const std::string start = starts[k], root = roots[k];
        connect(a, &QAction::triggered, this, [this, start, root] { OpenSite(start, root); });
    }
    // A disabled entry tells the user that the list is empty, and cannot be chosen.
    if (m_pRecentMenu->isEmpty())
        m_pRecentMenu->addAction("(none yet)")->setEnabled(false);
}

// Returns false only when the start file lies outside the root, before the recent list or the scan
// is touched. True means that a scan was run, not that it found anything.
bool CMainFrame::OpenSite(const std::string& start, const std::string& root) {
    StartAndRoot placed;
    if (!PlaceStartFile(start, root, placed)) {
        messages::Show(
            this,
            QString("The start file %1\nis not inside the root folder %2.")
                .arg(QString::fromStdString(placed.start), QString::fromStdString(placed.root)),
            "Root file", QMessageBox::Warning);
        return false;
    }
    const ScanState& scan = theApp().m_scan;
    CSiteApp& app = theApp();
    ProfileFile ini(app.m_szIniPath);
    LoadRecentRoots(ini, app.m_aszRecentStart, app.m_aszRecentPath);
    // Stops at the first place that holds this start file; -1 means it is not listed.
    int listed = -1;
    for (int k = 0; k < kRecentRootCount && listed < 0; ++k)
        if (app.m_aszRecentStart[size_t(k)] == start)
            listed = k;
    // A new start file is added to the list. A listed one keeps its place, and only a different
    // root is written: if place 3 holds the start file with /a/ and it is opened with /b/, just
    // the root of place 3 changes.
    if (listed < 0)
        SetRecentRoot(ini, app.m_aszRecentStart, app.m_aszRecentPath, start, root);
    else if (app.m_aszRecentPath[size_t(listed)] != root)
        ini.Set("PATH", RecentKey(listed), root);
    ini.Save(); // a failed write is silent, as the settings file's problems are
    // The search for a start name and the link limit carry over from the last scan, while the
    // choice of shortest paths is read from the settings file.
    RootChoice choice{start, root, scan.m_bLookForFile, scan.m_strStartName, scan.m_nMaxLink};
    choice.shortestPaths = ini.Get("CONFIG", "ShortestPaths", "0") == "1";
    // With a reference, the scan uses the start file and root as PlaceStartFile worked them out;
    // the recent list keeps them as they were given.
    if (!placed.reference.empty()) {
        choice.startFile = placed.start;
        choice.rootDir = placed.root;
        choice.startReference = placed.reference;
    }
    RunScan(choice);
    return true;
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    // A drag that is not accepted here brings no drop, so other files, and pages during a scan,
    // are refused while still being dragged.
    if (!m_bScanning && !DroppedPage(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    QString page = DroppedPage(event->mimeData());
    // Tested again, because a scan may have begun since the drag entered the window.
    if (page.isEmpty() || m_bScanning)
        return;
    event->acceptProposedAction();
    // The page's own folder becomes the root: dropping /home/me/site/index.html scans from that
    // page with the root /home/me/site/, the closing "/" added here.
    QFileInfo info(page);
    OpenSite(info.absoluteFilePath().toStdString(), info.absolutePath().toStdString() + "/");
}

void CMainFrame::UpdateTitle() {
    const ScanState& scan = theApp().m_scan;
    if (!scan.m_bScanDone || !scan.m_pRoot) {
        setWindowTitle("tavisk");
        return;
    }
    const std::string root = disk::OnDiskPath(scan.m_strRoot);
    // The start page is shown relative to the root: /srv/site/index.htm under /srv/site/ gives
    // "index.htm (/srv/site/)". A page outside the root keeps its full path, and one equal to the
    // root is not cut down to nothing.
    std::string start = RisVista::PathText(scan.m_pRoot).toStdString();
    if (start.size() > root.size() && start.compare(0, root.size(), root) == 0)
        start = start.substr(root.size());
    setWindowTitle(QString("tavisk \u2014 %1 (%2)")
                       .arg(QString::fromStdString(start), QString::fromStdString(root)));
}

void CMainFrame::OfferWrittenMap(const std::string& path) {
    m_strWrittenMap = path;
    statusBar()->showMessage(
        QString("Site map written to %1").arg(QString::fromStdString(m_strWrittenMap)));
    m_pOpenMap->show();
}

void CMainFrame::SaveWindowState() {
    // The values are gathered in one ProfileFile and written by the single Save at the end.
    ProfileFile ini(theApp().m_szIniPath);
    ini.Set(kWindow, "Geometry", Encoded(saveGeometry()));
    ini.Set(kWindow, "State", Encoded(saveState()));
    ini.Set(kWindow, "Columns", Encoded(m_wndSplitter->saveState()));
    ini.Set(kWindow, "Rows", Encoded(m_wndSplitter2->saveState()));
    // Without a view there are no column widths to save, so RestoreWindowState has to allow for
    // this key being absent.
    if (QTreeView* view = m_pHealth->View())
        ini.Set(kWindow, "HealthColumns", Encoded(view->header()->saveState()));
    if (theApp().m_pFont)
        ini.Set(kWindow, "Font", theApp().m_pFont->toString().toStdString());
    ini.Save(); // a failed write is silent, as the settings file's problems are
}

bool CMainFrame::RestoreWindowState() {
    const ProfileFile ini(theApp().m_szIniPath);
    auto get = [&](const char* key) { return ini.Get(kWindow, key, ""); };
    // The geometry is the sign that a window was saved before; without it nothing is restored, the
    // font included, and the caller learns so from the false.
    if (get("Geometry").empty())
        return false;
    // A font the file names is taken at a size a window can show; anything else is left.
    QFont font;
    if (font.fromString(QString::fromStdString(get("Font")))) {
        // QFontInfo gives the size in pixels even for a font set in points, for which QFont itself
        // answers -1.
        const int pixels = QFontInfo(font).pixelSize();
        if (pixels >= kSmallestFont && pixels <= kLargestFont)
            theApp().SetDisplayFont(font);
    }
    // The window gets its size first, so that the toolbars and splitters are then fitted into the
    // space they were saved for.
    restoreGeometry(Decoded(get("Geometry")));
    restoreState(Decoded(get("State")));
    m_wndSplitter->restoreState(Decoded(get("Columns")));
    m_wndSplitter2->restoreState(Decoded(get("Rows")));
    if (QTreeView* view = m_pHealth->View(); view && !get("HealthColumns").empty())
        view->header()->restoreState(Decoded(get("HealthColumns")));
    return true;
}
