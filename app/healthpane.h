#pragma once

// The "Site health" pane: runs the site checks on the scanned site without blocking the
// window, shows every report as a group of rows, and marks the tree's items.

#include "app/checkrunner.h"
#include "app/healthmarks.h"

#include <QDockWidget>

#include <functional>
#include <memory>
#include <set>
#include <string>

class CMainFrame;
class HealthModel;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolBar;
class QTreeView;
class QWidget;

class CHealthPane : public QDockWidget {
    Q_OBJECT
public:
    explicit CHealthPane(CMainFrame* frame);
    ~CHealthPane() override;

    // "Check site" after the last item of `file` and the last button of `tools`; "Site health",
    // which shows and hides this pane, after it in the menu.
    void AddCommands(QMenu* file, QToolBar* tools);

    // "Check site": checks the scanned site; a check that runs starts again.
    void OnCheckSite();
    // A scan is about to replace the tree: the check stops, its rows and marks go.
    void ScanStarting();
    // The scan is over: "Check site" can be used when it left a tree.
    void ScanDone();

    // What a row does when activated (double click, Enter): selects its page or target in
    // the tree.
    void Activate(const QModelIndex& index);
    // The context menu for a row, or null for none; its actions act on that row.
    QMenu* MenuFor(const QModelIndex& index);
    // "Save report...": the HTML report of the last check, written to `path`.
    bool SaveReport(const std::string& path, QString& error) const;
    void OnSaveReport();
    // "Fix case traps...": every case trap of the last check rewritten to the spelling on
    // disk, after the preview; then the site is scanned and checked again.
    void OnFixCase();

    // The ignore patterns, as typed in the pane, kept in the settings file for each site (by
    // its root folder).
    std::vector<std::string> IgnorePatterns() const;

    CheckRunner& Runner() { return *m_pRunner; }
    HealthModel& Model() { return *m_pModel; }
    QTreeView* View() const { return m_pView; }
    QLineEdit* FilterBox() const { return m_pFilter; }
    QLineEdit* IgnoreBox() const { return m_pIgnore; }
    QCheckBox* ExternalBox() const { return m_pExternal; }
    QPushButton* CancelButton() const { return m_pCancel; }
    QPushButton* FixCaseButton() const { return m_pFixCase; }
    QProgressBar* ProgressBar() const { return m_pProgress; }
    QAction* CheckAction() const { return m_pCheckAction; }
    const TreeMarks& Marks() const { return m_marks; }
    const CheckOutcome* Outcome() const { return m_outcome.get(); }

    // Tests: asked instead of the file dialog for the report's path; empty: cancelled.
    std::function<std::string()> m_chooseReportPath;

signals:
    // A check has ended and its rows and marks are shown.
    void CheckShown();

private:
    QWidget* BuildControls();
    void OnFinished(const std::shared_ptr<const CheckOutcome>& outcome);
    void OnProgress(size_t read, size_t found);
    void OnCancel();
    void SaveIgnore();
    void LoadIgnore();
    void ExpandSmallGroups();
    void SetStatus(const QString& text);

    CMainFrame* m_pFrame;
    CheckRunner* m_pRunner;
    HealthModel* m_pModel;
    QTreeView* m_pView = nullptr;
    QLineEdit* m_pFilter = nullptr;
    QLineEdit* m_pIgnore = nullptr;
    QCheckBox* m_pExternal = nullptr; // "Check external links", kept in the settings file
    QProgressBar* m_pProgress = nullptr;
    QPushButton* m_pCancel = nullptr;
    QPushButton* m_pSave = nullptr;
    QPushButton* m_pFixCase = nullptr;
    QLabel* m_pStatus = nullptr;
    QMenu* m_pMenu = nullptr;
    QAction* m_pCheckAction = nullptr;
    TreeMarks m_marks;
    std::shared_ptr<const CheckOutcome> m_outcome;
    std::set<std::string> m_savedReports; // written by "Save report...": no orphans of the site
    std::string m_savedIgnore;
    std::string m_strIgnoreKey; // of the site scanned; empty before a scan
};
