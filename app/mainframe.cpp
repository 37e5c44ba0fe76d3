#include "app/mainframe.h"

#include "app/lineheight.h"
#include "app/mapdialogs.h"
#include "app/messages.h"
#include "app/rootfiledlg.h"
#include "app/scandlg.h"
#include "app/siteapp.h"
#include "site/disk.h"
#include "site/node.h"
#include "site/paths.h"
#include "site/scanner.h"
#include "sitemap/sitemapwriter.h"
#include "views/infopane.h"
#include "views/linkmapview.h"
#include "views/splitted.h"
#include "views/treeview.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFontDialog>
#include <QLabel>
#include <QMenuBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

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
    m_hIcon = QIcon(":/res/ICONA.png");
    if (m_hIcon.isNull())
        messages::Show(nullptr, "RSALE", "Non trovo la risorsa");
    else
        setWindowIcon(m_hIcon);
    setWindowTitle("tavisk");
    resize(1000, 700);
    theApp().m_pFrame = this;
    BuildClient();
    BuildMenus();
    BuildToolBar();
    BuildStatusBar();
    m_chooseRoot = [this](RootChoice& c) { return ChooseRoot(c); };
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
    for (const auto& t : tree) {
        QAction* a = AddCommand(m_pTreeMenu, t.text, t.prompt);
        auto op = t.op;
        connect(a, &QAction::triggered, this, [this, op] { (m_pTreeView->*op)(); });
    }
    m_pMapMenu = new QMenu(this);
    connect(AddCommand(m_pMapMenu, "Show", "Show the file with the default viewer"),
            &QAction::triggered, this, &CMainFrame::OnShow);
    connect(AddCommand(m_pMapMenu, "Show as text", "Show the file as text file"),
            &QAction::triggered, this, &CMainFrame::OnShowAsText);
}

void CMainFrame::BuildToolBar() {
    m_wndToolBar = addToolBar("Toolbar");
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
    choice.lookForFile = dlg.m_bLookForFile;
    choice.startName = dlg.m_strStartName;
    choice.maxLink = dlg.m_nMaxLink;
    return true;
}

void CMainFrame::OnRootFileStart() {
    RootChoice choice;
    if (!m_chooseRoot || !m_chooseRoot(choice))
        return;
    RunScan(choice);
}

void CMainFrame::RunScan(const RootChoice& choice) {
    ScanState& scan = theApp().m_scan;
    messages::HoldInput hold; // the windows paint during the scan but take no input
    messages::BusyCursor busy;
    CScanDlg progress(this);
    progress.show();
    messages::Settle(); // the closed dialog leaves the screen, the progress window shows
    scan.m_pScanDlg = &progress;
    m_bScanning = true;
    m_bCloseAfterScan = false;
    PrepareScan(scan, choice);
    m_pMapView->m_pCurNode = nullptr;
    m_pMapView->ClearHitRects();
    m_pSelNode = nullptr;
    m_pTreeView->DeleteAllItems();
    if (ScanSite()) {
        m_pTreeView->InsertNodes(nullptr, &scan.m_pRoot);
        scan.m_bScanDone = 1;
    }
    m_bScanning = false;
    if (!scan.TakeLink(1) && !m_bCloseAfterScan)
        messages::Show(this, QString("The limit of %1 link was reached!").arg(scan.m_nMaxLink),
                       "Search interrupted!!!");
    progress.close();
    scan.m_pScanDlg = nullptr;
    update();
    m_pMapView->viewport()->update();
    m_pInfoView->update();
    if (m_bCloseAfterScan)
        close();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (!m_bScanning) {
        QMainWindow::closeEvent(event);
        return;
    }
    // Closing during a scan ends the scan as the link limit would: the budget is spent, so
    // nothing more is made; the window closes when the scan has come back.
    ScanState& scan = theApp().m_scan;
    scan.m_nLinkCount = std::max(scan.m_nLinkCount, scan.m_nMaxLink + 1);
    m_bCloseAfterScan = true;
    event->ignore();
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
    MapFilter filter{options.m_bFolders, options.m_bExternal, options.m_bPictures, options.m_bInDoc,
                     options.m_bOther};
    int absolute = 0;
    for (;;) {
        std::string error;
        MapResult result = WriteSiteMap(scan, path, filter, absolute, error);
        if (result == MapResult::Written)
            return;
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
        CNewPathDlg newPath(this);
        newPath.m_strNewPath = path;
        newPath.m_bAbsolute = 1;
        if (messages::RunDialog(newPath) != QDialog::Accepted)
            return;
        path = newPath.m_strNewPath;
        absolute = newPath.m_bAbsolute;
    }
}

void CMainFrame::OnSelectFont() {
    bool ok = false;
    QFont chosen = QFontDialog::getFont(&ok, *theApp().m_pFont, this);
    if (!ok)
        return;
    theApp().SetDisplayFont(chosen);
    update();
    m_pMapView->viewport()->update();
    m_pInfoView->update();
}

void CMainFrame::OnResizeRows() {
    // The first row takes its ideal height; the last row takes what is left, as a splitter
    // lays out its last pane.
    int a = (height() - 30) / 3;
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
    if (over(m_pTreeView))
        return m_pSelNode ? m_pTreeMenu : nullptr;
    if (over(m_pMapView))
        return m_pMapMenu;
    return nullptr;
}

void CMainFrame::contextMenuEvent(QContextMenuEvent* event) {
    bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
    QPoint at = keyboard ? mapToGlobal(QPoint(0, 0)) + QPoint(5, 5) : event->globalPos();
    if (QMenu* menu = OnContextMenu(event->globalPos(), keyboard))
        menu->exec(at);
    event->accept();
}
