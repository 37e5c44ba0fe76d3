#include "app/rootfiledlg.h"

#include "app/dialogunits.h"
#include "app/messages.h"
#include "app/siteapp.h"
#include "check/browsertarget.h"
#include "site/disk.h"
#include "site/paths.h"
#include "site/recentroots.h"
#include "site/scanstate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace {

// The folder the last browse took its file from, for the next one that has no better start.
QString& LastBrowseFolder() {
    static QString folder;
    return folder;
}

// The folder of `path` when it names an existing one: the path itself, or the part up to its
// last "/".
QString ExistingFolderOf(QString path) {
    path.replace('\\', '/');
    if (path.isEmpty())
        return {};
    if (QFileInfo(path).isDir())
        return path;
    qsizetype slash = path.lastIndexOf('/');
    if (slash >= 0 && QFileInfo(path.left(slash + 1)).isDir())
        return path.left(slash + 1);
    return {};
}

std::string Absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/')
        return path;
    return QDir::currentPath().toStdString() + "/" + path;
}

// `path` cleaned: runs of "/", "." and ".." taken out.
std::string Cleaned(std::string path) {
    CollapseSlashes(path);
    return CleanPath(path);
}

bool IsFile(const std::string& path) {
    return disk::TypeOf(path) == disk::EntryType::Regular;
}

} // namespace

bool PlaceStartFile(const std::string& typedStart, const std::string& typedRoot,
                    StartAndRoot& placed) {
    std::string start = typedStart, typed = typedRoot;
    ToForwardSlashes(start);
    ToForwardSlashes(typed);
    std::string root = Cleaned(Absolute(typed));
    if (root.empty() || root.back() != '/')
        root += '/';
    std::string belowRoot = Cleaned(root + start);
    if (!start.empty() && start[0] == '/')
        start = Cleaned(start);
    else if (start.find('/') == std::string::npos || IsFile(belowRoot))
        start = belowRoot;
    else if (typed.size() > 0 && start.compare(0, typed.size(), typed) == 0)
        start = Cleaned(Absolute(start));
    else
        start = IsFile(Cleaned(Absolute(start))) ? Cleaned(Absolute(start)) : belowRoot;
    placed.root = root;
    placed.start = start;
    placed.reference.clear();
    // The root folder itself (no start file, or one ending in "/"): read as before.
    std::string asFolder = start.empty() || start.back() != '/' ? start + '/' : start;
    if (EqualsIgnoreAsciiCase(asFolder, root))
        return true;
    // Below the root, case aside: the model keeps paths in lower case, the disk finds either.
    if (start.size() <= root.size() ||
        !EqualsIgnoreAsciiCase(std::string_view(start).substr(0, root.size()), root))
        return false;
    placed.reference = start.substr(root.size());
    return true;
}

const char* const kBrowseFilter = "HTML Files (*.htm *.html);;All Files (*.*)";

bool ParseDialogInteger(const QString& text, int& value) {
    bool ok = false;
    long long v = text.trimmed().toLongLong(&ok);
    if (!ok || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = int(v);
    return true;
}

CRootFileDlg::CRootFileDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Root file");
    messages::UseDialogFont(this);
    // The template's 170 units grow by one row for the scan-order check box below "Max link".
    setFixedSize(Units(0, 0, 285, 184).size());
    Place(new QLabel("Select the start file:  (index.html)", this), Units(28, 13, 120, 9));
    m_pStart = Place(new QComboBox(this), Units(28, 24, 187, 13));
    m_pStart->setEditable(true);
    m_pStart->setInsertPolicy(QComboBox::NoInsert);
    // A recent entry is taken only when the user picks it from the list: the box neither
    // completes typed text nor takes an entry on its own when Enter or leaving the field finds
    // the typed text in the list (its root would replace the one just derived).
    m_pStart->setCompleter(nullptr);
    QObject::disconnect(m_pStart->lineEdit(), &QLineEdit::editingFinished, m_pStart, nullptr);
    QObject::disconnect(m_pStart->lineEdit(), &QLineEdit::returnPressed, m_pStart, nullptr);
    auto* browse = Place(new QPushButton("BROWSE", this), Units(231, 23, 47, 17));
    Place(new QLabel("Define the root directory:", this), Units(28, 48, 143, 11));
    m_pRootDir = Place(new QLineEdit(this), Units(28, 60, 187, 12));
    Place(new QGroupBox("If a link refer to a folder...", this), Units(28, 78, 188, 51));
    m_pLook = Place(new QRadioButton("Look for the file", this), Units(50, 95, 66, 13));
    m_pStartName = Place(new QLineEdit(this), Units(120, 95, 62, 14));
    m_pExplore = Place(new QRadioButton("Explore the whole folder", this), Units(50, 112, 142, 14));
    // Every control is reached from the keyboard: Tab stops at the radio buttons too.
    m_pLook->setFocusPolicy(Qt::StrongFocus);
    m_pExplore->setFocusPolicy(Qt::StrongFocus);
    auto* maxLabel = Place(new QLabel("Max link:", this), Units(29, 142, 43, 11));
    maxLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pMaxLink = Place(new QLineEdit(this), Units(77, 140, 65, 15));
    m_pShortest = Place(new QCheckBox("Shortest click paths", this), Units(77, 160, 120, 12));
    m_pOk = Place(new QPushButton("OK", this), Units(228, 95, 50, 14));
    auto* ok = m_pOk;
    auto* cancel = Place(new QPushButton("Cancel", this), Units(228, 116, 50, 14));
    ok->setDefault(true);
    // Tab order as the template lists the controls.
    QWidget::setTabOrder(m_pStart, m_pRootDir);
    QWidget::setTabOrder(m_pRootDir, m_pLook);
    QWidget::setTabOrder(m_pLook, m_pStartName);
    QWidget::setTabOrder(m_pStartName, m_pExplore);
    QWidget::setTabOrder(m_pExplore, m_pMaxLink);
    QWidget::setTabOrder(m_pMaxLink, m_pShortest);
    QWidget::setTabOrder(m_pShortest, ok);
    QWidget::setTabOrder(ok, cancel);
    QWidget::setTabOrder(cancel, browse);
    connect(ok, &QPushButton::clicked, this, &CRootFileDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &CRootFileDlg::OnBrowse);
    connect(m_pStart, &QComboBox::activated, this, &CRootFileDlg::OnSelChangeStart);
    connect(m_pStart->lineEdit(), &QLineEdit::textEdited, this, [this] { OnEditUpdateStart(); });
    m_browse = [](QWidget* owner, const QString& folder, const QString& filter) {
        return QFileDialog::getOpenFileName(owner, "Please select the root file", folder, filter);
    };
}

int CRootFileDlg::exec() {
    OnInitDialog();
    return QDialog::exec();
}

bool CRootFileDlg::OnInitDialog() {
    CSiteApp& app = theApp();
    m_pStart->clear();
    m_pStart->setEditText(QString::fromStdString(m_strStartPath));
    m_pRootDir->setText(QString::fromStdString(m_strRootDir));
    m_pStartName->setText(QString::fromStdString(m_strStartName));
    m_pMaxLink->setText(QString::number(m_nMaxLink));
    const ProfileFile ini(app.m_szIniPath); // read once for every key the dialog shows
    LoadRecentRoots(ini, app.m_aszRecentStart, app.m_aszRecentPath);
    for (const std::string& start : app.m_aszRecentStart)
        if (!start.empty())
            m_pStart->addItem(QString::fromStdString(start));
    m_pStart->setCurrentIndex(-1);
    m_pStart->setEditText(QString::fromStdString(m_strStartPath));
    m_bLookForFile = app.m_scan.m_bLookForFile ? 1 : 0;
    m_pLook->setChecked(m_bLookForFile == 1);
    m_pExplore->setChecked(m_bLookForFile == 0);
    m_bShortestPaths = ini.Get("CONFIG", "ShortestPaths", "0") == "1";
    m_pShortest->setChecked(m_bShortestPaths == 1);
    m_pStart->setFocus();
    return true;
}

void CRootFileDlg::OnSelChangeStart(int listIndex) {
    if (listIndex < 0)
        return;
    const CSiteApp& app = theApp();
    int shown = -1;
    for (size_t k = 0; k < 10; ++k) {
        if (app.m_aszRecentStart[k].empty() || ++shown != listIndex)
            continue;
        m_pRootDir->setText(QString::fromStdString(app.m_aszRecentPath[k]));
        m_strLastText = app.m_aszRecentStart[k];
        return;
    }
}

void CRootFileDlg::OnEditUpdateStart() {
    std::string text = m_pStart->currentText().toStdString();
    if (text == m_strLastText)
        return;
    m_strLastText = text;
    DeriveRootDir(QString::fromStdString(text));
}

void CRootFileDlg::DeriveRootDir(const QString& text) {
    QString copy = text;
    copy.replace('\\', '/');
    qsizetype slash = copy.lastIndexOf('/');
    if (slash >= 1)
        m_pRootDir->setText(copy.left(slash + 1));
}

QString CRootFileDlg::BrowseFolder() const {
    QString folder = ExistingFolderOf(m_pStart->currentText());
    if (folder.isEmpty())
        folder = ExistingFolderOf(m_pRootDir->text());
    return folder.isEmpty() ? LastBrowseFolder() : folder;
}

void CRootFileDlg::OnBrowse() {
    QString file = m_browse ? m_browse(this, BrowseFolder(), kBrowseFilter) : QString();
    if (file.isEmpty())
        return;
    LastBrowseFolder() = QFileInfo(file).absolutePath();
    m_pStart->setEditText(file);
    DeriveRootDir(file);
    // Enter now starts the scan instead of opening the chooser again.
    m_pOk->setFocus();
}

bool CRootFileDlg::OnOK() {
    CSiteApp& app = theApp();
    CompleteRootDir();
    m_strRootDir = m_pRootDir->text().toStdString();
    m_strStartPath = m_pStart->currentText().toStdString();
    if (!PlaceStartFile(m_strStartPath, m_strRootDir, m_placed)) {
        messages::Show(
            this,
            QString("The start file %1\nis not inside the root folder %2.")
                .arg(QString::fromStdString(m_placed.start), QString::fromStdString(m_placed.root)),
            "Root file", QMessageBox::Warning);
        m_pRootDir->setFocus();
        return false;
    }
    int listed = -1;
    for (int k = 0; k < kRecentRootCount && listed < 0; ++k)
        if (app.m_aszRecentStart[size_t(k)] == m_strStartPath)
            listed = k;
    // Read afresh so that changes made while the dialog was open are kept; saved once below.
    ProfileFile ini(app.m_szIniPath);
    if (listed < 0)
        SetRecentRoot(ini, app.m_aszRecentStart, app.m_aszRecentPath, m_strStartPath, m_strRootDir);
    else if (app.m_aszRecentPath[size_t(listed)] != m_strRootDir && !m_strStartPath.empty())
        ini.Set("PATH", RecentKey(listed), m_strRootDir); // the root used last, in its place
    m_bLookForFile = m_pLook->isChecked() ? 1 : 0;
    // The framework's exchange and checks; the recent list is written already.
    m_strStartName = m_pStartName->text().toStdString();
    int maxLink = 0;
    QString message;
    if (!ParseDialogInteger(m_pMaxLink->text(), maxLink))
        message = "Please enter an integer.";
    else if (maxLink < kMaxLinkLeast || maxLink > kMaxLinkDialog)
        message = QString("Please enter an integer between %1 and %2.")
                      .arg(kMaxLinkLeast)
                      .arg(kMaxLinkDialog);
    if (!message.isEmpty()) {
        ini.Save(); // the recent entry is kept all the same; a failed write is silent
        messages::Show(this, message, kAppTitle, QMessageBox::Warning);
        m_pMaxLink->setFocus();
        m_pMaxLink->selectAll();
        return false;
    }
    m_nMaxLink = maxLink;
    m_bShortestPaths = m_pShortest->isChecked() ? 1 : 0;
    const char* order = m_bShortestPaths ? "1" : "0";
    if (ini.Get("CONFIG", "ShortestPaths", "0") != order)
        ini.Set("CONFIG", "ShortestPaths", order);
    ini.Save(); // a failed write is silent, as the settings file's problems are
    return true;
}

void CRootFileDlg::CompleteRootDir() {
    // A folder named without its final "/" would be joined to the start file's name as it
    // stands: the "/" is added, as the command line does.
    QString root = m_pRootDir->text();
    if (root.isEmpty() || root.endsWith('/') || root.endsWith('\\'))
        return;
    std::string path = root.toStdString();
    std::replace(path.begin(), path.end(), '\\', '/');
    if (disk::TypeOf(path) == disk::EntryType::Folder)
        m_pRootDir->setText(root + '/');
}

void CRootFileDlg::accept() {
    if (OnOK())
        QDialog::accept();
}
