#pragma once

// "Follow changes" (View menu): after a scan the site's folders are followed, and when its
// files change the site is scanned again within the same link limit and, when a check was
// shown, checked again; the tree keeps its open branches and its selection, and the status
// bar says what changed. While the user is busy with a dialog, a menu or a drag, it waits.

#include "check/sitecheck.h"
#include "site/scanpages.h"

#include <QObject>

#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class QAction;
class QTimer;
class SiteWatcher;

class CFollowChanges : public QObject {
    Q_OBJECT
public:
    explicit CFollowChanges(CMainFrame* frame);
    ~CFollowChanges() override;

    // A scan has ended: its site is followed, when following is on.
    void ScanDone();
    // Brings the window up to date now with what changed so far, if anything did; tests and
    // the timer call it.
    void Poll();

    QAction* Action() const { return m_pAction; }
    bool Following() const;
    // The status bar's last word on a change, as shown.
    const QString& LastSummary() const { return m_summary; }

signals:
    // The window shows the site as it is after a change (and its check, when one was shown).
    void Updated();

private:
    void SetFollowing(bool on);
    void Watch();
    bool UserBusy() const;
    void Update(const std::vector<std::string>& changed);
    void Rescan();
    void OnCheckShown();
    void Tell(const QString& text);

    CMainFrame* m_pFrame;
    QAction* m_pAction;
    QTimer* m_pTimer;
    std::unique_ptr<SiteWatcher> m_watcher;
    // While following, the scans keep their pages: one that follows a change reads only
    // the pages that changed.
    ScanPageCache m_scanPages;
    std::vector<std::string> m_pending; // changes held back while the user was busy
    // The check shown before the change, and the paths that changed, for the summary.
    std::unique_ptr<SiteCheck> m_before;
    std::vector<std::string> m_changed;
    bool m_bAwaitCheck = false;
    QString m_summary;
};
