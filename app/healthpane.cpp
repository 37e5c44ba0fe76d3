/*
 * Runs site checks from a dock pane and shows the result as rows that can be filtered, marks on
 * the tree, a saved report or a repair of case traps. OnCheckSite builds the request from the last
 * scan, the site's settings file and the pane's boxes, drops the old result and starts the runner,
 * whose signals lead to OnProgress and OnFinished. OnFinished keeps the outcome in m_outcome,
 * which the menu, the report and the repair then work from. Rows, marks and ignore patterns belong
 * to one scanned tree, so ScanStarting has to be called before that tree is replaced and ScanDone
 * once the new one is there.
 */
#include "app/healthpane.h"

#include "app/editorlaunch.h"
#include "app/healthmodel.h"
#include "app/mainframe.h"
#include "app/messages.h"
#include "app/repairdlg.h"
#include "app/siteapp.h"
#include "cli/checkreport.h"
#include "cli/checksettings.h"
#include "cli/htmlreport.h"
#include "external/linkcache.h"
#include "site/disk.h"
#include "site/node.h"
#include "site/paths.h"
#include "site/profilefile.h"
#include "site/resolve.h"
#include "views/treeview.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <cstdio>

namespace {

constexpr const char* kSection = "CHECK";
constexpr const char* kIgnoreKey = "Ignore";

// The settings key of a site's ignore patterns: each site has its own, by its root folder.
// The characters a key line cannot hold are written as %XX.
std::string IgnoreKeyOf(const std::string& root) {
    std::string key = std::string(kIgnoreKey) + " ";
    // The bytes are taken as unsigned: as negative chars, those from 0x80 up would count as below
    // 0x20 and be escaped too. Escaping "%" itself keeps two roots from sharing a key. For
    // example, "/a=b/" gives the key "Ignore /a%3Db/".
    for (unsigned char c : root) {
        if (c == '=' || c == '%' || c == ';' || c == '[' || c == ']' || c < 0x20 || c == 0x7F) {
            // Room for the percent sign, two hex digits and the closing null.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            key += escaped;
        } else {
            key += char(c);
        }
    }
    return key;
}
constexpr const char* kExternalKey = "External";
// Groups with at most this many entries open with their referrers shown.
constexpr size_t kOpenEntries = 50;

std::string Lower(std::string s) {
    ToLowerAscii(s);
    return s;
}

// The file a row names, for the tree: a missing anchor's page without its fragment.
std::string TreePath(const HealthRow& row) {
    std::string path = row.path;
    if (!row.IsAddress()) {
        // The search starts after the last slash, so a "#" in a folder name is kept:
        // "/s/a#b/p.html#top" becomes "/s/a#b/p.html". Without a slash, npos + 1 wraps to 0 and
        // the whole string is searched.
        size_t hash = path.find('#', path.rfind('/') + 1);
        if (hash != std::string::npos)
            path.resize(hash);
    }
    return Lower(path);
}

bool Viewable(const std::string& address) {
    return IsExternalPath(Lower(address));
}

} // namespace

CHealthPane::CHealthPane(CMainFrame* frame)
    : QDockWidget("Site health", frame), m_pFrame(frame), m_pRunner(new CheckRunner(this)),
      m_pModel(new HealthModel(this)) {
    // Qt's saveState and restoreState of a main window know a dock by this name, so changing it
    // loses the saved position.
    setObjectName("SiteHealth");
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);
    // Creates the controls that the connections and the check box setting below use, so it has to
    // come before them.
    setWidget(BuildControls());
    m_pMenu = new QMenu(this);
    connect(m_pRunner, &CheckRunner::Progress, this, &CHealthPane::OnProgress);
    connect(m_pRunner, &CheckRunner::Finished, this, &CHealthPane::OnFinished);
    // The status text is left as it is here; the method that asked for the cancel sets it.
    connect(m_pRunner, &CheckRunner::Cancelled, this, [this] {
        m_pProgress->hide();
        m_pCancel->hide();
    });
    // Set before toggled is connected, so that restoring the choice does not write it straight
    // back to the settings file.
    m_pExternal->setChecked(GetProfileString(kSection, kExternalKey, "0", theApp().m_szIniPath) ==
                            "1");
    connect(m_pExternal, &QCheckBox::toggled, this, [](bool on) {
        WriteProfileString(kSection, kExternalKey, on ? "1" : "0", theApp().m_szIniPath);
    });
}

// The key is made from the root as spelled on disk, the same spelling the check uses. Without a
// scanned root the key, the saved text and the box are all emptied, and an empty key keeps
// SaveIgnore from writing.
void CHealthPane::LoadIgnore() {
    const ScanState& scan = theApp().m_scan;
    m_strIgnoreKey =
        scan.m_strRoot.empty() ? std::string() : IgnoreKeyOf(disk::OnDiskPath(scan.m_strRoot));
    m_savedIgnore = m_strIgnoreKey.empty()
                        ? std::string()
                        : GetProfileString(kSection, m_strIgnoreKey, "", theApp().m_szIniPath);
    m_pIgnore->setText(QString::fromStdString(m_savedIgnore));
}

CHealthPane::~CHealthPane() = default;

QWidget* CHealthPane::BuildControls() {
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(4, 4, 4, 4);
    auto* top = new QHBoxLayout;
    m_pStatus = new QLabel(body);
    m_pProgress = new QProgressBar(body);
    // Qt fills in %v with the current value and %m with the maximum; OnProgress swaps the wording
    // when addresses are being fetched.
    m_pProgress->setFormat("%v of %m pages read");
    m_pProgress->hide();
    m_pCancel = new QPushButton("Cancel", body);
    m_pCancel->hide();
    m_pFixCase = new QPushButton("Fix case traps...", body);
    m_pFixCase->setStatusTip("Rewrite every case trap to the spelling on disk, after a preview");
    m_pFixCase->setEnabled(false);
    m_pSave = new QPushButton("Save report...", body);
    m_pSave->setEnabled(false);
    top->addWidget(m_pStatus, 1);
    top->addWidget(m_pProgress, 2);
    top->addWidget(m_pCancel);
    top->addWidget(m_pFixCase);
    top->addWidget(m_pSave);
    auto* boxes = new QHBoxLayout;
    m_pFilter = new QLineEdit(body);
    m_pFilter->setPlaceholderText("text in a path or a reference");
    m_pFilter->setClearButtonEnabled(true);
    m_pIgnore = new QLineEdit(body);
    m_pIgnore->setPlaceholderText("patterns to leave out, separated by \";\", e.g. drafts/*");
    boxes->addWidget(new QLabel("Filter:", body));
    boxes->addWidget(m_pFilter, 1);
    boxes->addWidget(new QLabel("Ignore:", body));
    boxes->addWidget(m_pIgnore, 1);
    m_pExternal = new QCheckBox("Check external links", body);
    m_pExternal->setStatusTip("Ask every http and https address the pages name whether it still "
                              "answers, two requests to a host at a time");
    boxes->addWidget(m_pExternal);
    m_pView = new QTreeView(body);
    m_pView->setModel(m_pModel);
    // Lets the view take one row's height for all instead of measuring each, which counts with
    // tens of thousands of rows.
    m_pView->setUniformRowHeights(true);
    m_pView->setAlternatingRowColors(true);
    m_pView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_pView->header()->setStretchLastSection(true);
    m_pView->setColumnWidth(0, 360);
    m_pView->setColumnWidth(1, 50);
    column->addLayout(top);
    column->addLayout(boxes);
    column->addWidget(m_pView, 1);

    connect(m_pCancel, &QPushButton::clicked, this, &CHealthPane::OnCancel);
    connect(m_pSave, &QPushButton::clicked, this, &CHealthPane::OnSaveReport);
    connect(m_pFixCase, &QPushButton::clicked, this, &CHealthPane::OnFixCase);
    // The filter changes how many entries a group shows, and with that whether its referrers are
    // to be opened, so this is decided anew after each change.
    connect(m_pFilter, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_pModel->SetFilter(text);
        ExpandSmallGroups();
    });
    // Sent on Enter and when the box loses the focus, even if nothing was typed; SaveIgnore sorts
    // out the unchanged text.
    connect(m_pIgnore, &QLineEdit::editingFinished, this, &CHealthPane::SaveIgnore);
    connect(m_pView, &QTreeView::activated, this, &CHealthPane::Activate);
    // The position is in the viewport's coordinates, not the view's, because the view is a scroll
    // area. Both indexAt and the mapping to the screen rely on that.
    connect(m_pView, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
        QModelIndex index = m_pView->indexAt(at);
        if (QMenu* menu = MenuFor(index))
            menu->exec(m_pView->viewport()->mapToGlobal(at));
    });
    return body;
}

// Until this has been called m_pCheckAction is null, which is why ScanStarting and ScanDone test
// it.
void CHealthPane::AddCommands(QMenu* file, QToolBar* tools) {
    m_pCheckAction = new QAction("Check site", m_pFrame);
    m_pCheckAction->setStatusTip(
        "Check the site: broken links, missing anchors, case traps, orphans");
    m_pCheckAction->setShortcut(Qt::Key_F7);
    m_pCheckAction->setIcon(QIcon(":/res/tool_5.png"));
    // Stays off until ScanDone finds a finished scan with a tree.
    m_pCheckAction->setEnabled(false);
    connect(m_pCheckAction, &QAction::triggered, this, &CHealthPane::OnCheckSite);
    file->addAction(m_pCheckAction);
    QAction* toggle = toggleViewAction();
    toggle->setText("Site health");
    toggle->setStatusTip("Show or hide the site health pane");
    file->addAction(toggle);
    tools->addAction(m_pCheckAction);
}

std::vector<std::string> CHealthPane::IgnorePatterns() const {
    std::vector<std::string> patterns;
    for (const QString& p : m_pIgnore->text().split(';'))
        if (!p.trimmed().isEmpty())
            patterns.push_back(p.trimmed().toStdString());
    return patterns;
}

void CHealthPane::SaveIgnore() {
    std::string text = m_pIgnore->text().toStdString();
    // An empty key means that no site has been scanned, so there is nothing to file the text
    // under.
    if (text == m_savedIgnore || m_strIgnoreKey.empty())
        return;
    // A settings file that cannot be written is no reason to bother the user.
    WriteProfileString(kSection, m_strIgnoreKey, text, theApp().m_szIniPath);
    // Set whether or not the write worked, so a failed write is not tried again until the text
    // changes.
    m_savedIgnore = text;
}

void CHealthPane::SetStatus(const QString& text) {
    m_pStatus->setText(text);
}

void CHealthPane::OnCheckSite() {
    const ScanState& scan = theApp().m_scan;
    // The shortcut and OnFixCase both lead here, so the state of the scan is tested here as well
    // as by the action being enabled.
    if (!scan.m_bScanDone || !scan.m_pRoot)
        return;
    CheckRequest request;
    // The start file below is joined straight onto m_strRoot, which therefore has to end in a
    // slash: "/srv/site/" and "index.html" make "/srv/site/index.html".
    request.root = disk::OnDiskPath(scan.m_strRoot);
    // The scan reads a start file given without its folder below the root, whatever the
    // working folder is; so does the check.
    request.startFile = disk::OnDiskPath(scan.m_strStartFile.starts_with('/')
                                             ? scan.m_strStartFile
                                             : scan.m_strRoot + scan.m_strStartFile);
    // This test and the reading of the settings come before the old result is dropped, so a check
    // that can not start leaves the former rows and marks in place.
    if (disk::TypeOf(request.startFile) != disk::EntryType::Regular) {
        messages::Box box;
        box.text = kInvalidOpenText;
        box.caption = kInvalidOpenCaption;
        box.detail = QString::fromStdString(request.startFile);
        messages::Show(m_pFrame, box);
        return;
    }
    // The site's own settings, as the command line reads them; the pane's patterns take the
    // place of the file's, as patterns on the command line do.
    CheckSettings site;
    bool hasSettings = false;
    std::string error;
    std::string settingsPath = request.root + kCheckSettingsName;
    if (!ReadCheckSettings(settingsPath, site, hasSettings, error)) {
        messages::Show(m_pFrame, QString::fromStdString(error), "Site settings",
                       QMessageBox::Warning);
        return;
    }
    // F7 does not take the focus from the ignore box, so its editingFinished may not have come
    // yet.
    SaveIgnore();
    CheckChoices given;
    given.startName = scan.m_strStartName;
    given.ignore = IgnorePatterns();
    request.options = CheckOptionsFor(site, given);
    if (hasSettings) // the settings file is no orphan of its site
        request.options.ignore.push_back(LiteralGlob(settingsPath));
    // The set is kept across scans for as long as the pane lives. The ignore list holds patterns
    // and these are plain paths, hence LiteralGlob.
    for (const std::string& report : m_savedReports)
        request.options.ignore.push_back(LiteralGlob(report));
    // Either one turns the external check on; clearing the box does not overrule a site whose
    // settings ask for it.
    request.external = m_pExternal->isChecked() || site.external.value_or(false);
    if (request.external)
        request.cachePath = DefaultCachePath();
    // Uses the tree of the last scan, which is still the one the marks were made on.
    m_marks.Clear(*m_pFrame->m_pTreeView, scan.m_pRoot);
    // A null outcome is how SaveReport, OnSaveReport and OnFixCase know that there is no result,
    // so the old one can not be used while the new check runs.
    m_outcome.reset();
    m_pModel->SetGroups(nullptr);
    m_pSave->setEnabled(false);
    m_pFixCase->setEnabled(false);
    m_pProgress->setRange(0, 0); // busy until the first pages are counted
    m_pProgress->show();
    m_pCancel->show();
    SetStatus("Checking...");
    show();
    raise();
    m_pRunner->Start(request);
}

void CHealthPane::OnProgress(size_t read, size_t found) {
    // Returning here leaves the range at 0 to 0, which Qt draws as a busy bar; a real range is set
    // once there is something to count.
    if (found == 0)
        return;
    // Asked on every call because the runner goes from reading pages to fetching addresses within
    // one check. The maximum follows found, so the total may change from one call to the next.
    m_pProgress->setFormat(m_pRunner->Fetching() ? "%v of %m addresses checked"
                                                 : "%v of %m pages read");
    m_pProgress->setRange(0, int(found));
    m_pProgress->setValue(int(read));
}

// Hiding the bar and the button is left to the runner's Cancelled signal.
void CHealthPane::OnCancel() {
    m_pRunner->Cancel();
    SetStatus("Check cancelled.");
}

void CHealthPane::OnFinished(const std::shared_ptr<const CheckOutcome>& outcome) {
    m_pProgress->hide();
    m_pCancel->hide();
    m_outcome = outcome;
    // The pointer leads to the groups but shares ownership of the whole outcome, so the rows live
    // as long as the model holds them, even after m_outcome is reset.
    m_pModel->SetGroups(std::shared_ptr<const std::vector<HealthRow>>(outcome, &outcome->groups));
    ExpandSmallGroups();
    const ScanState& scan = theApp().m_scan;
    // Takes the root from the request, not from the scan, because that is the spelling on disk
    // which the check worked with.
    if (scan.m_pRoot)
        m_marks.Apply(*m_pFrame->m_pTreeView, scan.m_pRoot, outcome->check, outcome->request.root);
    m_pSave->setEnabled(true);
    m_pFixCase->setEnabled(!outcome->check.caseOnly.empty());
    QString status = QString("%1 pages read.").arg(outcome->check.pages.size());
    for (const std::string& warning : outcome->warnings)
        status += " " + ShownText(warning) + ".";
    SetStatus(status);
    // Sent last, so that a receiver finds the rows, marks, buttons and status already up to date.
    emit CheckShown();
}

void CHealthPane::ExpandSmallGroups() {
    for (int g = 0; g < m_pModel->rowCount(); ++g) {
        QModelIndex group = m_pModel->index(g, 0);
        m_pView->expand(group);
        // Counts the rows that pass the filter. A group showing 50 entries has their referrers
        // opened; one with 51 shows just the entries.
        int entries = m_pModel->rowCount(group);
        if (size_t(entries) > kOpenEntries)
            continue;
        for (int e = 0; e < entries; ++e)
            m_pView->expand(m_pModel->index(e, 0, group));
    }
}

void CHealthPane::ScanStarting() {
    SaveIgnore();               // for the site scanned so far
    m_pRunner->CancelAndWait(); // the scan resets what the check reads through
    const ScanState& scan = theApp().m_scan;
    // Has to happen while the old tree still stands, since the items get their icons back through
    // its nodes.
    m_marks.Clear(*m_pFrame->m_pTreeView, scan.m_pRoot);
    m_outcome.reset();
    m_pModel->SetGroups(nullptr);
    m_pSave->setEnabled(false);
    m_pFixCase->setEnabled(false);
    SetStatus("");
    // Keeps a check from being started on a tree that is being replaced; ScanDone turns the action
    // on again.
    if (m_pCheckAction)
        m_pCheckAction->setEnabled(false);
}

void CHealthPane::ScanDone() {
    const ScanState& scan = theApp().m_scan;
    LoadIgnore(); // the patterns of the site now scanned
    if (m_pCheckAction)
        m_pCheckAction->setEnabled(scan.m_bScanDone && scan.m_pRoot);
}

void CHealthPane::Activate(const QModelIndex& index) {
    const HealthRow* row = m_pModel->RowAt(index);
    tre* root = theApp().m_scan.m_pRoot;
    if (!row || row->kind == HealthRow::Group || row->path.empty() || !root ||
        !theApp().m_scan.m_bScanDone)
        return;
    // The tree is searched by lower-case path without a page's fragment, so a missing anchor's row
    // leads to its page. A path the tree does not hold selects nothing.
    if (tre* node = root->FindByPath(TreePath(*row)))
        m_pFrame->m_pTreeView->SelectNodeItem(node);
}

QMenu* CHealthPane::MenuFor(const QModelIndex& index) {
    const HealthRow* row = m_pModel->RowAt(index);
    if (!row || row->kind == HealthRow::Group || row->path.empty())
        return nullptr;
    // A file by its spelling on disk: a case trap's target names it in another case.
    std::string path = row->IsAddress() ? row->path : disk::OnDiskPath(row->path);
    // Copied, like the path, into the actions below, so that they do not depend on the row or the
    // outcome still being there when one is chosen.
    std::string root = m_outcome ? m_outcome->request.root : std::string();
    // One menu serves every row. Clearing it deletes the actions it owns along with their
    // connections, so a menu returned earlier changes with the next call.
    m_pMenu->clear();
    connect(m_pMenu->addAction("Show"), &QAction::triggered, this, [path] {
        if (path[0] == '/' || Viewable(path))
            CSiteApp::OpenWithViewer(path);
    });
    // Acts on files alone; for an address the action does nothing. The default editor is passed on
    // as an empty name.
    connect(m_pMenu->addAction("Show as text"), &QAction::triggered, this, [path, root] {
        const std::string& editor = theApp().m_strEditor;
        if (path[0] == '/')
            LaunchEditor(editor == kDefaultEditor ? std::string() : editor, path, root);
    });
    // Orphans are in no page of the site: there is nothing to point at.
    if (row->report != "orphans")
        connect(m_pMenu->addAction("Copy path"), &QAction::triggered, this,
                [path] { QGuiApplication::clipboard()->setText(QString::fromStdString(path)); });
    return m_pMenu;
}

// Writes from the whole check and not from the rows shown, so the filter does not narrow the
// report. On failure the reason is put in error, and error is left alone on success.
bool CHealthPane::SaveReport(const std::string& path, QString& error) const {
    if (!m_outcome) {
        error = "no check has been made";
        return false;
    }
    std::string why;
    if (WriteCheckHtml(m_outcome->check, m_outcome->request.root, AllReports(), path, why))
        return true;
    error = QString::fromStdString(why);
    return false;
}

void CHealthPane::OnSaveReport() {
    if (!m_outcome)
        return;
    std::string path;
    if (m_chooseReportPath) {
        path = m_chooseReportPath();
    } else {
        // The dialog asks before it lets an existing file be replaced.
        QString chosen = QFileDialog::getSaveFileName(this, "Save report",
                                                      QDir::currentPath() + "/site-health.html",
                                                      "HTML pages (*.html *.htm);;All files (*)");
        path = chosen.toStdString();
    }
    // Both ways of asking give an empty path when cancelled, so this one test covers them.
    if (path.empty())
        return;
    QString error;
    if (!SaveReport(path, error)) {
        messages::Show(this,
                       QString("The report %1 can not be written: %2\nAny old file is unchanged.")
                           .arg(QString::fromStdString(path), error),
                       "Write error!!", QMessageBox::Critical);
        return;
    }
    // Reached only after a successful write, so a failed report is not left out of later checks.
    m_savedReports.insert(path);
    SetStatus(QString("Report written to %1.").arg(QString::fromStdString(path)));
}

void CHealthPane::OnFixCase() {
    if (!m_outcome || m_outcome->check.caseOnly.empty())
        return;
    // Held while the dialog runs: a new scan or check would take the outcome away.
    std::shared_ptr<const CheckOutcome> outcome = m_outcome;
    // A reference into the outcome, good for as long as the local pointer above holds it.
    const std::string& root = outcome->request.root;
    // Filled in a scope of its own, so the held input and the busy cursor end before the preview
    // opens and needs the user.
    RepairPlan plan;
    {
        messages::HoldInput hold;
        messages::BusyCursor busy;
        plan = PlanCaseFix(outcome->check, root);
    }
    CRepairDlg preview(m_pFrame, "Fix case traps", plan, root);
    messages::RunDialog(preview);
    // Without applied changes the files are as they were checked, so the present result can stay.
    if (!preview.Applied())
        return;
    messages::Settle();
    // The scan has to be finished when this returns: OnCheckSite gives up at once unless the scan
    // is done and has left a tree.
    m_pFrame->ScanAgain();
    OnCheckSite();
}
