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

    // Runs a scan with the given choices, as the command does after its dialog.
    void RunScan(const RootChoice& choice);
    // Scans again with the last scan's choices, after a repair changed the site: when it moved
    // `from` to `to` (absolute, as on disk), a start file inside it is followed there. The
    // node selected before is selected again where its file now stands.
    void ScanAgain(const std::string& from = {}, const std::string& to = {});
    // The choices of the last scan.
    const RootChoice& LastChoice() const { return m_lastChoice; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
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
