#pragma once

// The application object: everything more than one window shares.

#include "site/scanstate.h"

#include <QFont>

#include <array>
#include <memory>
#include <string>

class CMainFrame;
class tre;

class CSiteApp {
public:
    CSiteApp();
    ~CSiteApp();
    CSiteApp(const CSiteApp&) = delete;
    CSiteApp& operator=(const CSiteApp&) = delete;

    // Start-up: the shared state, the main frame, the splash window. False if the frame
    // could not be made.
    bool InitInstance();
    void PrepareSharedState();
    int ReadSettings();

    void ShowFile(const tre* node) const;
    // Opens a file (absolute, as on disk) or an address with the desktop's viewer; a viewer
    // that cannot start or ends at once with an error is told.
    static void OpenWithViewer(const std::string& target);
    void ShowFileAsText(const tre* node) const;
    void OnAppAbout();

    // Replaces the display font; the line height follows the font's height.
    void SetDisplayFont(const QFont& font);

    ScanState& m_scan;
    std::string m_strEditor;
    int m_nLineHeight = 18;
    std::array<std::string, 10> m_aszRecentStart;
    std::array<std::string, 10> m_aszRecentPath;
    std::string m_szIniPath;
    CMainFrame* m_pFrame = nullptr;
    std::unique_ptr<QFont> m_pFont;
};

CSiteApp& theApp();

// The display font's logical height: its character height in pixels, negative.
int LogicalHeight(const QFont& font);

constexpr const char* kAppTitle = "GRUVAN";
constexpr const char* kDefaultEditor = "WordPad.exe";
