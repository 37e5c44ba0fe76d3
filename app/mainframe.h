#pragma once

// The main window: menu, toolbar, status bar with two counters, and three panes.

#include "site/scanstate.h"

#include <QMainWindow>

#include <functional>
#include <string>

class CFollowChanges;
class CHealthPane;
class CSplitted;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class RisVista;
class RVista;
class WinVista;
class tre;

// What the root file choice hands to the scan.
using RootChoice = ScanChoice;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    CMainFrame();
    ~CMainFrame() override;

    WinVista* m_pTreeView = nullptr;
    RVista* m_pMapView = nullptr;
    RisVista* m_pInfoView = nullptr;
    QLabel* m_pLinkPane = nullptr; // 9876
    QLabel* m_pScanPane = nullptr; // 9877
    QToolBar* m_wndToolBar = nullptr;
    CSplitted* m_wndSplitter = nullptr;
    CSplitted* m_wndSplitter2 = nullptr;
    QIcon m_hIcon;
    tre* m_pSelNode = nullptr;
    // The node the open tree menu was opened on (the item under a right click, or the
    // selected node); null when no menu is open.
    tre* m_pMenuNode = nullptr;
    // What the tree menu's commands act on: the node it was opened on, else the selected one.
    tre* MenuNode() const { return m_pMenuNode ? m_pMenuNode : m_pSelNode; }
    QMenu* m_pTreeMenu = nullptr; // 109
    QMenu* m_pMapMenu = nullptr;  // 129
    CHealthPane* m_pHealth = nullptr;
    CFollowChanges* m_pFollow = nullptr; // "Follow changes"

    // Asks for the start file and root; tests put their own answer here.
    std::function<bool(RootChoice&)> m_chooseRoot;

    void OnRootFileStart();
    void OnHtmlOutput();
    void OnSelectFont();
    void OnResizeRows();
    void OnResizeColumn();
    void OnShow();
    void OnShowAsText();
    tre* HitTestMap() const;
    void OnUpdateLinkPane();
    void OnUpdateScanPane();
    // The context-menu rules; returns the menu shown, or null.
    QMenu* OnContextMenu(QPoint screenPoint, bool fromKeyboard);
    // The menu that the menu key opens: that of the view with the focus, for the selected
    // node, and where it goes (`at`, screen coordinates); null when there is none.
    QMenu* KeyboardMenu(QPoint& at);
    void ShowKeyboardMenu();
    // Runs a popup at `at`; the node it was opened on is forgotten when it closes.
    void ExecMenu(QMenu* menu, QPoint at);

    // Runs a scan with the given choices, as the command does after its dialog. A scan the
    // user asked for tells when the link limit cut it short; a repair's own rescan does not.
    void RunScan(const RootChoice& choice, bool byUser = true);
    // Scans again with the last scan's choices, after a repair changed the site: when it moved
    // `from` to `to` (absolute, as on disk), a start file inside it is followed there. The
    // node selected before is selected again where its file now stands.
    void ScanAgain(const std::string& from = {}, const std::string& to = {}, bool byUser = false);
    // The choices of the last scan.
    const RootChoice& LastChoice() const { return m_lastChoice; }

    // Desktop conventions: File › Rescan (F5), Recent sites, Quit (Ctrl+Q), "Root file start"
    // on Ctrl+O, Help (F1), the title naming the site, the window kept in the settings file.
    void OnRescan();
    void OnHelp();
    // Scans the start file with the root (typed as the root file dialog takes them) and
    // records it as a recent site; a start file outside the root is refused with a message.
    bool OpenSite(const std::string& start, const std::string& root);
    // "tavisk", then, after a scan, "tavisk — START (ROOT)".
    void UpdateTitle();
    // The window's geometry, splitters, columns, panes and the display font, in section
    // WINDOW of the settings file; written when the window closes, read when it first shows.
    void SaveWindowState();
    bool RestoreWindowState();
    QMenu* m_pRecentMenu = nullptr;
    QAction* m_pRescan = nullptr;
    QPushButton* m_pOpenMap = nullptr; // "Open site map", after the map was written
    std::string m_strWrittenMap;       // the site map last written, as on disk
    // Tests: what F1 runs instead of the manual page.
    std::function<void()> m_showHelp;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildDesktopCommands();
    void FillRecentMenu();
    // Names the site map written (as on disk) in the status bar, with a button to open it.
    void OfferWrittenMap(const std::string& path);
    void BuildMenus();
    void BuildToolBar();
    void BuildStatusBar();
    void BuildClient();
    bool ChooseRoot(RootChoice& choice);
    void SpendLinkBudget();
    // "HTML output": may a file that tavisk did not write be replaced; another path for the map.
    bool ConfirmReplace(const std::string& path);
    bool AskMapPath(std::string& path, int& absolute);
    QTimer* m_pIdle = nullptr;
    RootChoice m_lastChoice;
    bool m_bLaidOut = false;
    bool m_bScanning = false;
    bool m_bCloseAfterScan = false;
};
