#include "app/mainframe.h"

#include "app/followchanges.h"
#include "app/healthpane.h"
#include "app/lineheight.h"
#include "app/mapdialogs.h"
#include "app/mapwatch.h"
#include "app/messages.h"
#include "app/movedlg.h"
#include "app/rootfiledlg.h"
#include "app/scandlg.h"
#include "app/siteapp.h"
#include "app/undorepair.h"
#include "site/disk.h"
#include "site/node.h"
#include "site/paths.h"
#include "site/scanner.h"
#include "sitemap/mapheader.h"
#include "sitemap/sitemapwriter.h"
#include "views/infopane.h"
#include "views/linkmapview.h"
#include "views/splitted.h"
#include "views/treeview.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFontDialog>
#include <QFontInfo>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <string_view>

namespace {

// Tool tips would repeat the prompts that the status bar shows already.
class NoToolTips : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* e) override { return e->type() == QEvent::ToolTip; }
};

QAction* Command(QObject* parent, const QString& text, const QString& prompt) {
    auto* action = new QAction(text, parent);
    action->setStatusTip(prompt);
    return action;
}

QAction* AddCommand(QWidget* menu, const QString& text, const QString& prompt) {
    QAction* action = Command(menu, text, prompt);
    menu->addAction(action);
    return action;
}

} // namespace

CMainFrame::CMainFrame() {
    new MapWatch(this); // shown at the moment a window manager restarts, it would stay unseen
    m_hIcon = QIcon(":/res/ICONA.png");
    if (m_hIcon.isNull())
        messages::Show(nullptr, "RSALE", "Non trovo la risorsa");
    else
        setWindowIcon(m_hIcon);
    setWindowTitle("tavisk");
    // The first window fits the screen it opens on, with room for the window's frame.
    const QSize room = screen()->availableGeometry().size() - QSize(16, 48);
    resize(QSize(1000, 700).boundedTo(room));
    theApp().m_pFrame = this;
    BuildClient();
    BuildMenus();
    BuildToolBar();
    BuildStatusBar();
    m_pHealth = new CHealthPane(this);
    addDockWidget(Qt::BottomDockWidgetArea, m_pHealth);
    m_pHealth->hide();
    m_pHealth->AddCommands(menuBar()->actions().first()->menu(), m_wndToolBar);
    AddUndoCommand(*this, menuBar()->actions().first()->menu());
    BuildDesktopCommands();
    m_chooseRoot = [this](RootChoice& c) { return ChooseRoot(c); };
    m_pFollow = new CFollowChanges(this);
}

CMainFrame::~CMainFrame() {
    if (theApp().m_pFrame == this)
        theApp().m_pFrame = nullptr;
}

void CMainFrame::BuildClient() {
    m_wndSplitter = new CSplitted(Qt::Horizontal, this);
    m_pTreeView = new WinVista(m_wndSplitter);
    m_wndSplitter2 = new CSplitted(Qt::Vertical, m_wndSplitter);
    m_wndSplitter2->setFrameShape(QFrame::Box);
    m_pMapView = new RVista(m_wndSplitter2);
    m_pInfoView = new RisVista(m_wndSplitter2);
    m_pMapView->setMinimumHeight(100);
    m_pInfoView->setMinimumHeight(15);
    // As a static splitter lays out: the first pane keeps its size, the last takes the rest.
    m_wndSplitter->setStretchFactor(0, 0);
    m_wndSplitter->setStretchFactor(1, 1);
    m_wndSplitter2->setStretchFactor(0, 0);
    m_wndSplitter2->setStretchFactor(1, 1);
    m_wndSplitter->setChildrenCollapsible(false);
    m_wndSplitter2->setChildrenCollapsible(false);
    setCentralWidget(m_wndSplitter);
    m_pTreeView->DeleteAllItems();
}

void CMainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_bLaidOut)
        return;
    m_bLaidOut = true;
    if (RestoreWindowState())
        return; // as the user left it
    // Ideal sizes: the tree column 100 pixels wide, the link map row 250 pixels high.
    int width = m_wndSplitter->contentsRect().width() - m_wndSplitter->handleWidth();
    int height = m_wndSplitter2->contentsRect().height() - m_wndSplitter2->handleWidth();
    m_wndSplitter->setSizes({100, std::max(0, width - 100)});
    m_wndSplitter2->setSizes({250, std::max(20, height - 250)});
}

void CMainFrame::BuildMenus() {
    QMenu* file = menuBar()->addMenu("&File");
    connect(AddCommand(file, "Root file start", "Set the root file & directory"),
            &QAction::triggered, this, &CMainFrame::OnRootFileStart);
    connect(AddCommand(file, "Font", "Select a Font"), &QAction::triggered, this,
            &CMainFrame::OnSelectFont);
    connect(AddCommand(file, "HTML output", "Construct a HTML file of the site's tree"),
            &QAction::triggered, this, &CMainFrame::OnHtmlOutput);
    QMenu* help = menuBar()->addMenu("&?");
    connect(AddCommand(help, "A&bout  TAVISK...", "About Tavisk..."), &QAction::triggered, this,
            [] { theApp().OnAppAbout(); });

    m_pTreeMenu = new QMenu(this);
    struct {
        const char* text;
        const char* prompt;
        int (WinVista::*op)();
    } tree[] = {{"First reference", "Jump to first reference of selected file",
                 &WinVista::SelectFirstReference},
                {"Show all item", "Show", &WinVista::ExpandTree},
                {"Collapse All", "", &WinVista::CollapseTree},
                {"Show child", "Show child", &WinVista::ExpandSelectedBranch},
                {"CollapseChild", "Collapse child", &WinVista::CollapseSelectedBranch}};
    // The popups' items belong to the frame, so their prompts reach its status bar (a popup
    // is a window of its own, where a prompt would stop).
    for (const auto& t : tree) {
        QAction* a = Command(this, t.text, t.prompt);
        m_pTreeMenu->addAction(a);
        auto op = t.op;
        connect(a, &QAction::triggered, this, [this, op] { (m_pTreeView->*op)(); });
    }
    m_pTreeMenu->addSeparator();
    QAction* move = Command(this, "Move or rename...",
                            "Move or rename the file or folder, with every reference to it");
    m_pTreeMenu->addAction(move);
    connect(move, &QAction::triggered, this, [this] { m_pTreeView->MoveOrRenameSelected(); });
    // Only a file or folder of the site can be moved, not an address or a missing target.
    connect(m_pTreeMenu, &QMenu::aboutToShow, this,
            [this, move] { move->setEnabled(!MovablePath(MenuNode()).empty()); });
    m_pMapMenu = new QMenu(this);
    QAction* show = Command(this, "Show", "Show the file with the default viewer");
    QAction* text = Command(this, "Show as text", "Show the file as text file");
    m_pMapMenu->addActions({show, text});
    connect(show, &QAction::triggered, this, &CMainFrame::OnShow);
    connect(text, &QAction::triggered, this, &CMainFrame::OnShowAsText);
    for (QMenu* popup : {m_pTreeMenu, m_pMapMenu})
        connect(popup, &QMenu::aboutToHide, statusBar(), &QStatusBar::clearMessage);

    // Shift+F10 opens the menu of the view that has the focus, as the menu key does (which
    // arrives as a context-menu request from the keyboard).
    auto* keyboardMenu = new QAction(this);
    keyboardMenu->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10));
    keyboardMenu->setShortcutContext(Qt::WindowShortcut);
    addAction(keyboardMenu);
    connect(keyboardMenu, &QAction::triggered, this, &CMainFrame::ShowKeyboardMenu);
}

void CMainFrame::BuildToolBar() {
    m_wndToolBar = addToolBar("Toolbar");
    m_wndToolBar->setObjectName("Toolbar"); // its place is kept with the window's
    m_wndToolBar->setIconSize(QSize(30, 30));
    m_wndToolBar->installEventFilter(new NoToolTips(m_wndToolBar));
    struct {
        const char* image;
        const char* text;
        const char* prompt;
        void (CMainFrame::*handler)();
        bool separatorAfter;
    } buttons[] = {
        {"tool_0", "Root file start", "Set the root file & directory", &CMainFrame::OnRootFileStart,
         true},
        {"tool_1", "Resize column", "Resize Window", &CMainFrame::OnResizeColumn, false},
        {"tool_2", "Resize rows", "Resize Window", &CMainFrame::OnResizeRows, false},
        {"tool_3", "Font", "Select a Font", &CMainFrame::OnSelectFont, true},
        {"tool_4", "HTML output", "Construct a HTML file of the site's tree",
         &CMainFrame::OnHtmlOutput, false},
    };
    for (const auto& b : buttons) {
        QAction* a = Command(this, b.text, b.prompt);
        a->setIcon(QIcon(QString(":/res/%1.png").arg(b.image)));
        m_wndToolBar->addAction(a);
        connect(a, &QAction::triggered, this, b.handler);
        if (b.separatorAfter)
            m_wndToolBar->addSeparator();
    }
}

void CMainFrame::BuildStatusBar() {
    m_pLinkPane = new QLabel("Qui cè la data");
    m_pScanPane = new QLabel("Qui la manifestazione");
    for (QLabel* pane : {m_pLinkPane, m_pScanPane}) {
        pane->setFixedWidth(120);
        pane->setFrameStyle(QFrame::Panel | QFrame::Raised);
        statusBar()->addPermanentWidget(pane);
    }
    // The counters are refreshed when the program is idle.
    m_pIdle = new QTimer(this);
    connect(m_pIdle, &QTimer::timeout, this, [this] {
        OnUpdateLinkPane();
        OnUpdateScanPane();
    });
    m_pIdle->start(100);
}

void CMainFrame::OnUpdateLinkPane() {
    m_pLinkPane->setText(QString("Link: %1").arg(long(theApp().m_scan.m_nLinkCount) - 1));
}

void CMainFrame::OnUpdateScanPane() {
    m_pScanPane->setText(QString("Scan: %1").arg(long(theApp().m_scan.m_nScanned)));
}

bool CMainFrame::ChooseRoot(RootChoice& choice) {
    const ScanState& scan = theApp().m_scan;
    CRootFileDlg dlg(this);
    dlg.m_strStartName = scan.m_strStartName;
    dlg.m_nMaxLink = scan.m_nMaxLink;
    if (messages::RunDialog(dlg) != QDialog::Accepted)
        return false;
    choice.startFile = dlg.m_strStartPath;
    choice.rootDir = dlg.m_strRootDir;
    // A start file with folders is that file, below the root; both are taken absolute.
    if (!dlg.m_placed.reference.empty()) {
        choice.startFile = dlg.m_placed.start;
        choice.rootDir = dlg.m_placed.root;
        choice.startReference = dlg.m_placed.reference;
    }
    choice.lookForFile = dlg.m_bLookForFile;
    choice.startName = dlg.m_strStartName;
    choice.maxLink = dlg.m_nMaxLink;
    choice.shortestPaths = dlg.m_bShortestPaths;
    return true;
}

void CMainFrame::OnRootFileStart() {
    RootChoice choice;
    if (!m_chooseRoot || !m_chooseRoot(choice))
        return;
    RunScan(choice);
}

void CMainFrame::RunScan(const RootChoice& choice, bool byUser) {
    ScanState& scan = theApp().m_scan;
    m_pHealth->ScanStarting();
    m_lastChoice = choice;
    m_bScanning = true;
    m_bCloseAfterScan = false;
    bool cancelled = false;
    CScanDlg progress(this);
    progress.m_onCancel = [this, &cancelled] {
        cancelled = true;
        SpendLinkBudget();
    };
    // The windows paint during the scan but take no input, but for the progress window's.
    messages::HoldInput hold(&progress);
    messages::BusyCursor busy;
    progress.show();
    messages::Settle(); // the closed dialog leaves the screen, the progress window shows
    scan.m_pScanDlg = &progress;
    PrepareScan(scan, choice);
    if (m_bCloseAfterScan || cancelled)
        SpendLinkBudget(); // a close or Cancel asked for before the scan began
    m_pMapView->m_pCurNode = nullptr;
    m_pMapView->ClearHitRects();
    m_pSelNode = nullptr;
    m_pMenuNode = nullptr;
    m_pOpenMap->hide();
    // The map and the details show the old site no longer, also while the limit's box is up.
    m_pMapView->viewport()->update();
    m_pInfoView->Refresh();
    m_pTreeView->DeleteAllItems();
    if (ScanSite()) {
        m_pTreeView->InsertNodes(nullptr, &scan.m_pRoot);
        scan.m_bScanDone = 1;
    }
    m_bScanning = false;
    progress.m_onCancel = nullptr; // closing the window below is no Cancel
    progress.m_pCancel->setEnabled(false);
    m_pHealth->ScanDone();
    UpdateTitle(); // the new site's name, also while the limit's box is up
    if (!scan.TakeLink(1) && !m_bCloseAfterScan && !cancelled && byUser)
        messages::Show(this, QString("The limit of %1 link was reached!").arg(scan.m_nMaxLink),
                       "Search interrupted!!!");
    progress.close();
    scan.m_pScanDlg = nullptr;
    m_pRescan->setEnabled(true);
    update();
    m_pMapView->viewport()->update();
    m_pInfoView->Refresh();
    m_pFollow->ScanDone();
    if (m_bCloseAfterScan)
        close();
}

namespace {

// `path` with the moved `from` replaced by `to`, when it is `from` or lies inside it. Case is
// ignored as the scan ignores it: after the move, a path spelled otherwise than on disk can
// no longer be mapped to the old spelling.
std::string Moved(const std::string& path, const std::string& from, const std::string& to) {
    if (from.empty() || path.size() < from.size() ||
        !EqualsIgnoreAsciiCase(std::string_view(path).substr(0, from.size()), from))
        return path;
    if (path.size() == from.size() || path[from.size()] == '/')
        return to + path.substr(from.size());
    return path;
}

} // namespace

void CMainFrame::ScanAgain(const std::string& from, const std::string& to, bool byUser) {
    RootChoice choice = m_lastChoice;
    // Only the user's own spelling of the start file is kept, unless the move took it along.
    std::string start = disk::OnDiskPath(choice.startFile);
    if (Moved(start, from, to) != start) {
        choice.startFile = Moved(start, from, to);
        // Read where it now stands below the root, in a folder or not.
        StartAndRoot placed;
        if (PlaceStartFile(choice.startFile, choice.rootDir, placed)) {
            choice.startFile = placed.start;
            choice.rootDir = placed.root;
            choice.startReference = placed.reference;
        }
    }
    std::string selected =
        m_pSelNode ? Moved(disk::OnDiskPath(m_pSelNode->m_strPath), from, to) : std::string();
    RunScan(choice, byUser);
    const ScanState& scan = theApp().m_scan;
    if (selected.empty() || !scan.m_bScanDone || !scan.m_pRoot)
        return;
    ToLowerAscii(selected);
    if (tre* node = scan.m_pRoot->FindByPath(selected))
        m_pTreeView->SelectNodeItem(node);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (!m_bScanning) {
        SaveWindowState();
        QMainWindow::closeEvent(event);
        return;
    }
    // Closing during a scan ends the scan as the link limit would; the window closes when the
    // scan has come back.
    SpendLinkBudget();
    m_bCloseAfterScan = true;
    event->ignore();
}

void CMainFrame::SpendLinkBudget() {
    // The budget refuses every further link: nothing more is made or read.
    ScanState& scan = theApp().m_scan;
    scan.m_nLinkCount = std::max(scan.m_nLinkCount, scan.m_nMaxLink + 1);
}

void CMainFrame::OnHtmlOutput() {
    const ScanState& scan = theApp().m_scan;
    if (!scan.m_pRoot) {
        messages::Show(this, "Please set the tree base...", "No base!", QMessageBox::Warning);
        return;
    }
    std::string path = scan.m_strRoot + kSiteMapName;
    CMapOptionsDlg options(this);
    options.m_bFolders = options.m_bExternal = options.m_bPictures = options.m_bInDoc =
        options.m_bOther = 1;
    if (messages::RunDialog(options) != QDialog::Accepted)
        return;
    messages::Settle(); // the dialog leaves the screen before the map is written
    MapFilter filter{options.m_bFolders, options.m_bExternal, options.m_bPictures, options.m_bInDoc,
                     options.m_bOther};
    int absolute = 0;
    for (;;) {
        // A file of the same name that tavisk did not write (the site's own sitemap.html, say)
        // is replaced only when the user says so; else another path is asked for.
        if (ReplacesForeignFile(path) && !ConfirmReplace(path)) {
            if (!AskMapPath(path, absolute))
                return;
            continue;
        }
        std::string error, written;
        MapResult result;
        {
            messages::HoldInput hold;
            messages::BusyCursor busy;
            result = WriteSiteMap(scan, path, filter, absolute, error);
            if (result == MapResult::Written)
                written = disk::OnDiskPath(path);
        }
        if (result == MapResult::Written) {
            OfferWrittenMap(written);
            return;
        }
        if (result == MapResult::WriteFailed) {
            // The old file, if any, is left as it was.
            messages::Show(this,
                           QString("Writing the file %1 failed: %2\nThe old file is unchanged.")
                               .arg(QString::fromStdString(disk::OnDiskPath(path)),
                                    QString::fromStdString(error)),
                           "Write error!!", QMessageBox::Critical);
            return;
        }
        QString question = QString("The file %1 \ncan not be created. Will you change pathname?")
                               .arg(QString::fromStdString(path));
        if (messages::Show(this, question, "Creation error!!", QMessageBox::Critical,
                           QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
        if (!AskMapPath(path, absolute))
            return;
    }
}

bool CMainFrame::ConfirmReplace(const std::string& path) {
    QString question = QString("The file %1 \nwas not written by tavisk. Will you replace it?")
                           .arg(QString::fromStdString(disk::OnDiskPath(path)));
    return messages::Show(this, question, "Replace file?", QMessageBox::Warning,
                          QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool CMainFrame::AskMapPath(std::string& path, int& absolute) {
    CNewPathDlg newPath(this);
    newPath.m_strNewPath = path;
    newPath.m_bAbsolute = 1;
    if (messages::RunDialog(newPath) != QDialog::Accepted)
        return false;
    messages::Settle();
    path = newPath.m_strNewPath;
    absolute = newPath.m_bAbsolute;
    return true;
}

void CMainFrame::OnSelectFont() {
    // The dialog opens on the face and size the display font really has: the one asked for
    // may be missing here, and is asked for in pixels where the dialog lists points.
    const QFont& display = *theApp().m_pFont;
    QFontInfo actual(display);
    QFont initial(actual.family());
    initial.setPointSizeF(actual.pointSizeF());
    initial.setWeight(QFont::Weight(actual.weight()));
    initial.setItalic(actual.italic());
    // The style the face really has, or the dialog picks one of its own (an oblique, say).
    initial.setStyleName(actual.styleName());
    QFontDialog dialog(initial, this);
    if (messages::RunDialog(dialog) != QDialog::Accepted)
        return;
    theApp().SetDisplayFont(dialog.selectedFont());
    update();
    m_pMapView->viewport()->update();
    m_pInfoView->Refresh();
}

void CMainFrame::OnResizeRows() {
    // The first row takes its ideal height; the last row takes what is left, as a splitter
    // lays out its last pane.
    // The frame's client area holds the toolbar and the status bar, not the menu bar.
    const int menu = menuBar()->isNativeMenuBar() ? 0 : menuBar()->sizeHint().height();
    int a = (height() - menu - 30) / 3;
    m_pMapView->setMinimumHeight(10);
    m_pInfoView->setMinimumHeight(10);
    int total = m_wndSplitter2->contentsRect().height() - m_wndSplitter2->handleWidth();
    m_wndSplitter2->setSizes({2 * a, std::max(0, total - 2 * a)});
}

void CMainFrame::OnResizeColumn() {
    int a = std::min((width() - 10) / 2, 150);
    m_pTreeView->setMinimumWidth(20);
    int total = m_wndSplitter->contentsRect().width() - m_wndSplitter->handleWidth();
    m_wndSplitter->setSizes({a, std::max(0, total - a)});
}

tre* CMainFrame::HitTestMap() const {
    for (CHitRect* r = m_pMapView->m_pHitList; r; r = r->m_pNext)
        if (r->m_rect.Contains(m_pMapView->m_ptRClick.x(), m_pMapView->m_ptRClick.y()))
            return r->m_pNode;
    return nullptr;
}

void CMainFrame::OnShow() {
    if (tre* node = HitTestMap())
        theApp().ShowFile(node);
}

void CMainFrame::OnShowAsText() {
    if (tre* node = HitTestMap())
        theApp().ShowFileAsText(node);
}

QMenu* CMainFrame::OnContextMenu(QPoint point, bool fromKeyboard) {
    if (fromKeyboard)
        point = mapToGlobal(QPoint(0, 0)) + QPoint(5, 5);
    auto over = [&](QWidget* w) {
        return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).contains(point);
    };
    if (over(m_pTreeView)) {
        if (!m_pSelNode)
            return nullptr;
        // The commands act on the item the click was on; the selection stays.
        QTreeWidgetItem* item =
            fromKeyboard ? nullptr
                         : m_pTreeView->itemAt(m_pTreeView->viewport()->mapFromGlobal(point));
        tre* clicked = item && theApp().m_scan.m_pRoot
                           ? theApp().m_scan.m_pRoot->FindById(item->data(0, Qt::UserRole).toInt())
                           : nullptr;
        m_pMenuNode = clicked ? clicked : m_pSelNode;
        return m_pTreeMenu;
    }
    if (over(m_pMapView))
        return m_pMapMenu;
    return nullptr;
}

QMenu* CMainFrame::KeyboardMenu(QPoint& at) {
    QWidget* focus = QApplication::focusWidget();
    auto within = [focus](QWidget* pane) {
        return focus && (focus == pane || pane->isAncestorOf(focus));
    };
    if (within(m_pTreeView)) {
        if (!m_pSelNode)
            return nullptr;
        // Under the selected item's label when it is in view.
        QTreeWidgetItem* item = WinVista::ItemOf(m_pSelNode);
        QRect r = item ? m_pTreeView->visualItemRect(item) : QRect();
        QPoint local = m_pTreeView->viewport()->rect().intersects(r)
                           ? QPoint(std::max(r.left(), 0) + 10, r.bottom())
                           : QPoint(5, 5);
        at = m_pTreeView->viewport()->mapToGlobal(local);
        m_pMenuNode = m_pSelNode;
        return m_pTreeMenu;
    }
    if (within(m_pMapView)) {
        // The commands act on the box under the point: the focused box, else the middle
        // box, the selected node's.
        RVista* map = m_pMapView;
        QPoint local(5, 5);
        if (map->m_pHitList && map->m_pCurNode) {
            CHitRect* box = map->m_pHitList;
            for (int i = 0; i < map->m_nFocusBox && box->m_pNext; ++i)
                box = box->m_pNext;
            const MapRect& r = box->m_rect;
            local = QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        }
        map->m_ptRClick = local;
        at = map->viewport()->mapToGlobal(local);
        return m_pMapMenu;
    }
    return nullptr;
}

void CMainFrame::ShowKeyboardMenu() {
    QPoint at;
    if (QMenu* menu = KeyboardMenu(at))
        ExecMenu(menu, at);
}

void CMainFrame::ExecMenu(QMenu* menu, QPoint at) {
    menu->exec(at); // the chosen command has run when this returns
    m_pMenuNode = nullptr;
}

void CMainFrame::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        ShowKeyboardMenu();
        return;
    }
    if (QMenu* menu = OnContextMenu(event->globalPos(), false))
        ExecMenu(menu, event->globalPos());
}
