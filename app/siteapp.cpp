/*
 * Holds the one application object and its start-up, and opens a node's file in a viewer or an
 * editor. InitInstance runs PrepareSharedState before it makes the main frame, so the settings
 * path, the editor name and the display font are in place when the frame is built. The scan state
 * is shared, not owned: m_scan refers to what TheScanState() returns, and the constructor gives it
 * its starting values.
 */
#include "app/siteapp.h"

#include "app/aboutdlg.h"
#include "app/editorlaunch.h"
#include "app/launchwatch.h"
#include "app/lineheight.h"
#include "app/mainframe.h"
#include "app/messages.h"
#include "app/splashwnd.h"
#include "site/disk.h"
#include "site/node.h"
#include "site/profilefile.h"
#include "site/resolve.h"
#include "site/settingspath.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFontInfo>
#include <QPalette>
#include <QStandardPaths>
#include <QUrl>

#include <cstdlib>

// The pictures are compiled into this library; a static library needs them registered.
static void InitResources() {
    // Q_INIT_RESOURCE can not be used inside a namespace, so this function must stay at global
    // scope.
    Q_INIT_RESOURCE(tavisk);
}

// The object is built on the first call, so the scan state is reset then and not at program load.
CSiteApp& theApp() {
    static CSiteApp app;
    return app;
}

CSiteApp::CSiteApp() : m_scan(TheScanState()) {
    m_scan.m_nMaxLink = kMaxLinkDefault;
    m_scan.m_strStartName = "index.htm";
    m_scan.m_bLookForFile = 1;
    m_scan.m_nScanned = 0;
    m_scan.m_bScanDone = 0;
    m_scan.m_nLinkCount = 0;
    m_scan.m_pRoot = nullptr;
}

CSiteApp::~CSiteApp() = default;

// QFontInfo reports the font actually matched, so this works for a font set in points too; one
// matched at 12 pixels gives -12.
int LogicalHeight(const QFont& font) {
    return -QFontInfo(font).pixelSize();
}

void CSiteApp::PrepareSharedState() {
    InitResources();
    m_szIniPath = SettingsFilePath(QDir::currentPath().toStdString(),
                                   std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    MakeSettingsFolder(m_szIniPath); // a failure shows as settings that are not kept, silently
    ReadSettings();
    // Dialogs on grey with black text.
    QPalette dialogs = QApplication::palette();
    dialogs.setColor(QPalette::Window, QColor(192, 192, 192));
    dialogs.setColor(QPalette::WindowText, QColor(0, 0, 0));
    // The class name limits this palette to QDialog and classes derived from it.
    QApplication::setPalette(dialogs, "QDialog");
    auto font = std::make_unique<QFont>("Arial");
    font->setPixelSize(12);
    font->setWeight(QFont::Light);
    font->setStyleHint(QFont::SansSerif);
    m_pFont = std::move(font);
    m_nLineHeight = 18;
}

// Needs m_szIniPath, which PrepareSharedState therefore sets first.
int CSiteApp::ReadSettings() {
    m_strEditor = GetProfileString("CONFIG", "Editor", kDefaultEditor, m_szIniPath);
    return 1;
}

void CSiteApp::SetDisplayFont(const QFont& font) {
    m_nLineHeight = LineHeightForFont(LogicalHeight(font));
    // The copy is made before the old font is released, so `font` may be *m_pFont itself.
    m_pFont = std::make_unique<QFont>(font);
}

void CSiteApp::ShowFile(const tre* node) const {
    if (!node || node->m_strPath == "#")
        return;
    const std::string path = node->m_strPath;
    OpenWithViewer(IsExternalPath(path) ? path : disk::OnDiskPath(path));
}

void CSiteApp::OpenWithViewer(const std::string& target) {
    const QString text = QString::fromStdString(target);
    // The desktop's opener, run so that its failure is seen; without it, Qt's own way.
    QString opener = QStandardPaths::findExecutable("xdg-open");
    if (!opener.isEmpty()) {
        StartWatched({opener, {text}, {}, "Show"});
        return;
    }
    // For a local path, fromLocalFile keeps a "#" or "?" as part of the file name, where
    // QUrl(text) would begin a fragment or a query there.
    QUrl url = !target.empty() && target[0] == '/' ? QUrl::fromLocalFile(text) : QUrl(text);
    if (!QDesktopServices::openUrl(url))
        messages::Show(QApplication::activeWindow(), QString("No viewer could open %1.").arg(text),
                       "Show", QMessageBox::Warning);
}

void CSiteApp::ShowFileAsText(const tre* node) const {
    if (!node || node->m_strPath == "#")
        return;
    const std::string& path = node->m_strPath;
    // The default name goes out as an empty string, also when the settings spell it out, so
    // LaunchEditor does not get it as a program to run.
    LaunchEditor(m_strEditor == kDefaultEditor ? std::string() : m_strEditor,
                 IsExternalPath(path) ? path : disk::OnDiskPath(path),
                 disk::OnDiskPath(m_scan.m_strRoot));
}

void CSiteApp::OnAppAbout() {
    CAboutDlg dlg(m_pFrame);
    dlg.exec();
}

bool CSiteApp::InitInstance() {
    PrepareSharedState();
    m_pFrame = new CMainFrame;
    m_pFrame->show();
    m_pFrame->repaint();
    // No pointer is kept, because the splash window deletes itself when it closes.
    new CSplashWnd;
    return true;
}
