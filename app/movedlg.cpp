#include "app/movedlg.h"

#include "app/dialogunits.h"
#include "app/healthpane.h"
#include "app/healthrows.h"
#include "app/mainframe.h"
#include "app/messages.h"
#include "app/repairdlg.h"
#include "app/siteapp.h"
#include "check/browsertarget.h"
#include "check/movesitemaps.h"
#include "check/movestub.h"
#include "check/repair.h"
#include "check/sitecheck.h"
#include "cli/checksettings.h"
#include "site/disk.h"
#include "site/node.h"
#include "site/paths.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include <atomic>
#include <optional>

namespace {

std::function<void(QDialog&)> g_duringCheck;

constexpr const char* kCaption = "Move or rename";
// How often the windows are painted while the site is checked on this thread.
constexpr qint64 kPaintMs = 50;

std::vector<std::string> Names(const std::string& path) {
    std::vector<std::string> names;
    for (size_t at = 0; at <= path.size();) {
        size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at)
            names.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return names;
}

// A name for the field: UTF-8 as it is, every other byte and every control one as U+FFFD.
QString FieldText(const std::string& bytes) {
    QString shown = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    for (QChar& c : shown)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QChar(QChar::ReplacementCharacter);
    return shown;
}

// The bytes of a typed name: those of the old path's name it shows (the same place first),
// else its UTF-8; `unknown` when it holds U+FFFD and shows no old name.
std::string NameBytes(const QString& typed, size_t at, const std::vector<std::string>& old,
                      bool& unknown) {
    if (at < old.size() && FieldText(old[at]) == typed)
        return old[at];
    for (const std::string& name : old)
        if (FieldText(name) == typed)
            return name;
    unknown = unknown || typed.contains(QChar(QChar::ReplacementCharacter));
    return typed.toStdString();
}

// The size test keeps a lone "/" from becoming an empty path; "/a//" becomes "/a".
void TrimFinalSlashes(std::string& path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
}

// The check's options for the site: its own settings, as the health pane and the command
// line read them, so that an address a setting makes local moves with the file. False, with
// a message shown, when the settings file can not be used.
bool SiteOptions(CMainFrame& frame, const std::string& root, CheckOptions& options) {
    CheckChoices given;
    given.startName = theApp().m_scan.m_strStartName;
    bool found = false;
    std::string error;
    if (LoadCheckOptions(root + kCheckSettingsName, given, options, found, error))
        return true;
    messages::Show(&frame,
                   QString("%1\nThe move can not be made; nothing was changed.")
                       .arg(QString::fromStdString(error)),
                   kCaption, QMessageBox::Warning);
    return false;
}

// The site as it is now, read on this thread with the windows painted now and then; input
// is held back meanwhile, but for the small window whose Cancel stops the check (and with
// it the move). Every page counts: what the pane leaves out is moved all the same.
std::optional<SiteCheck> CheckNow(CMainFrame& frame, const std::string& start,
                                  const std::string& root, CheckOptions options) {
    std::atomic<bool> stop{false};
    QDialog progress(&frame);
    progress.setWindowTitle(kCaption);
    messages::UseDialogFont(&progress);
    auto* text = new QLabel("Checking the site before the move...", &progress);
    auto* cancel = new QPushButton("Cancel", &progress);
    auto* column = new QVBoxLayout(&progress);
    column->addWidget(text);
    column->addWidget(cancel, 0, Qt::AlignRight);
    QObject::connect(cancel, &QPushButton::clicked, &progress, &QDialog::reject);
    QObject::connect(&progress, &QDialog::rejected, [&stop] { stop = true; });
    messages::HoldInput hold(&progress);
    messages::BusyCursor busy;
    frame.statusBar()->showMessage("Checking the site...");
    progress.show();
    QElapsedTimer sincePaint;
    sincePaint.start();
    options.stop = &stop;
    options.progress = [&](size_t, size_t) {
        if (sincePaint.elapsed() >= kPaintMs) {
            sincePaint.restart();
            QCoreApplication::processEvents();
        }
    };
    if (g_duringCheck)
        g_duringCheck(progress);
    SiteCheck check = CheckSite(start, root, options);
    QCoreApplication::processEvents(); // a Cancel given at the very end counts too
    frame.statusBar()->clearMessage();
    if (stop)
        return std::nullopt;
    return check;
}

} // namespace

CMoveDlg::CMoveDlg(QWidget* parent, const std::string& root, const std::string& from)
    : QDialog(parent), m_strRoot(root), m_strFrom(BelowRoot(from, root)) {
    setWindowTitle(kCaption);
    messages::UseDialogFont(this);
    setFixedSize(Units(0, 0, 280, 92).size());
    const QString below = FieldText(m_strFrom);
    m_pText = Place(new QLabel(QString("Move %1 to:").arg(below), this), Units(7, 7, 266, 9));
    m_pPath = Place(new QLineEdit(below, this), Units(7, 19, 266, 13));
    auto* note = Place(
        new QLabel(
            QString("A path below the root folder %1, or an absolute path.").arg(ShownText(root)),
            this),
        Units(7, 36, 266, 18));
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pStub = Place(new QCheckBox("Leave a page at the old address", this), Units(7, 56, 266, 10));
    m_pStub->setEnabled(StubRefusal(from).empty());
    // Enter is OK here: nothing is written before the preview that follows.
    m_pOk = Place(new QPushButton("OK", this), Units(169, 72, 50, 14));
    m_pCancel = Place(new QPushButton("Cancel", this), Units(223, 72, 50, 14));
    m_pOk->setDefault(true);
    connect(m_pOk, &QPushButton::clicked, this, &CMoveDlg::accept);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(m_pPath, m_pStub);
    setTabOrder(m_pStub, m_pOk);
    setTabOrder(m_pOk, m_pCancel);
    // The last name selected: typing renames in place, Home reaches the folders.
    const qsizetype name = below.lastIndexOf('/') + 1;
    m_pPath->setSelection(int(name), int(below.size() - name));
    m_pPath->setFocus();
}

// The field's text as bytes, name by name; "\\" is a separator as "/" is.
std::string CMoveDlg::TypedBytes() const {
    QString text = m_pPath->text();
    text.replace('\\', '/');
    const QString root = FieldText(m_strRoot);
    std::string path;
    if (text.startsWith(root)) { // an absolute path into the root: the root's own bytes
        path = m_strRoot;
        text = text.mid(root.size());
    } else if (text.startsWith('/')) {
        path = "/";
        text = text.mid(1);
    }
    const std::vector<std::string> old = Names(m_strFrom);
    bool unknown = false;
    const QStringList names = text.split('/');
    for (qsizetype i = 0; i < names.size(); ++i)
        path += (i ? "/" : "") + NameBytes(names[i], size_t(i), old, unknown);
    return path;
}

bool CMoveDlg::HasUnknownBytes() const {
    const std::vector<std::string> old = Names(m_strFrom);
    bool unknown = false;
    for (const QString& name : m_pPath->text().split('/'))
        NameBytes(name, 0, old, unknown);
    return unknown;
}

bool CMoveDlg::LeaveStub() const {
    return m_pStub->isEnabled() && m_pStub->isChecked();
}

std::string CMoveDlg::Target() const {
    std::string path = TypedBytes();
    if (path.empty())
        return path;
    if (path[0] != '/')
        path = m_strRoot + path;
    CollapseSlashes(path);
    path = CleanPath(path);
    TrimFinalSlashes(path);
    return path;
}

void CMoveDlg::accept() {
    if (m_pPath->text().isEmpty()) {
        m_pPath->setFocus();
        return;
    }
    if (HasUnknownBytes()) {
        messages::Show(this,
                       QString("A name with %1 stands for bytes that can not be shown: type it "
                               "anew, or leave it as it was.")
                           .arg(QChar(QChar::ReplacementCharacter)),
                       kCaption, QMessageBox::Warning);
        m_pPath->setFocus();
        return;
    }
    QDialog::accept();
}

std::string MovablePath(const tre* node) {
    const ScanState& scan = theApp().m_scan;
    if (!node || !scan.m_bScanDone || node->m_nKind == KIND_EXTERNAL)
        return {};
    std::string root = disk::OnDiskPath(scan.m_strRoot);
    std::string path = disk::OnDiskPath(node->m_strPath);
    TrimFinalSlashes(path);
    // The root's final slash makes this a test of whole folder names: "/srv/www2/a" does not start
    // with "/srv/www/". The root itself, trimmed to "/srv/www", is shorter than the root string
    // and is refused by the size test.
    if (path.size() <= root.size() || path.compare(0, root.size(), root) != 0)
        return {};
    // The disk is asked again because the file may have gone or changed its type since the scan.
    disk::EntryType type = disk::TypeOf(path);
    if (type != disk::EntryType::Regular && type != disk::EntryType::Folder)
        return {};
    return path;
}

void MoveOrRename(CMainFrame& frame) {
    const ScanState& scan = theApp().m_scan;
    const std::string from = MovablePath(frame.MenuNode());
    if (from.empty())
        return;
    const std::string root = disk::OnDiskPath(scan.m_strRoot);
    CMoveDlg ask(&frame, root, from);
    if (messages::RunDialog(ask) != QDialog::Accepted)
        return;
    messages::Settle();
    const std::string to = ask.Target();
    // The page the scan started from, below the root, however the start file was typed.
    const std::string start =
        scan.m_pRoot ? disk::OnDiskPath(scan.m_pRoot->m_strPath) : std::string();
    if (disk::TypeOf(start) != disk::EntryType::Regular) {
        messages::Box box;
        box.text = kInvalidOpenText;
        box.caption = kInvalidOpenCaption;
        box.detail = QString::fromStdString(start);
        messages::Show(&frame, box);
        return;
    }
    CheckOptions options;
    if (!SiteOptions(frame, root, options))
        return;
    std::optional<SiteCheck> check = CheckNow(frame, start, root, options);
    if (!check) {
        frame.statusBar()->showMessage("The move was cancelled; nothing was changed.", 5000);
        return;
    }
    std::string error;
    RepairPlan plan = PlanMove(*check, root, from, to, error, options);
    if (error.empty() && ask.LeaveStub() && (error = StubRefusal(plan.moveFrom)).empty())
        plan.stub = StubText(plan.moveFrom, plan.moveTo);
    if (error.empty())
        PlanSearchFilesOfMove(plan);
    if (!error.empty()) {
        messages::Show(
            &frame,
            QString("The move can not be made: %1.\nNothing was changed.").arg(ShownText(error)),
            kCaption, QMessageBox::Warning);
        return;
    }
    CRepairDlg preview(&frame, kCaption, plan, root);
    messages::RunDialog(preview);
    if (!preview.Applied())
        return;
    messages::Settle();
    const bool moved = preview.Outcome().moved;
    if (const std::string& stubError = preview.Outcome().stubError; !stubError.empty())
        messages::Show(&frame,
                       QString("The move is made, but no page was left at the old address: %1.")
                           .arg(ShownText(stubError)),
                       kCaption, QMessageBox::Warning);
    frame.ScanAgain(moved ? from : std::string(), moved ? to : std::string());
    // An open pane shows the site as it is now.
    if (frame.m_pHealth->isVisible())
        frame.m_pHealth->OnCheckSite();
}

void SetMoveCheckHook(std::function<void(QDialog&)> hook) {
    g_duringCheck = std::move(hook);
}
