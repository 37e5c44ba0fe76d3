#pragma once

// The progress window of a running scan: the reference being taken up and the link count.

#include "site/scanstate.h"

#include <QDialog>
#include <QElapsedTimer>

#include <functional>

class QLabel;
class QPushButton;

class CScanDlg : public QDialog, public ScanReporter {
    Q_OBJECT
public:
    explicit CScanDlg(QWidget* parent);

    void SetProgress(const std::string& strCurLink, const std::string& strLinkCount) override;
    void ShowOpenFailure(const std::string& strText, const std::string& strCaption,
                         const std::string& strPath) override;

    QLabel* m_pCurLink;   // control 1031
    QLabel* m_pLinkCount; // control 1032
    // Stops the scan as the link limit does; Escape presses it too.
    QPushButton* m_pCancel;
    std::function<void()> m_onCancel;
    // Set when the user asked for no more "Invalid Open" boxes during this scan.
    bool m_bQuiet = false;

    static constexpr int kRedrawMs = 50;
    static constexpr const char* kQuietText = "Do not show again during this scan";

protected:
    void reject() override;

private:
    QElapsedTimer m_sinceDraw;
};
