#pragma once

#include "site/scanstate.h"

#include <chrono>
#include <iosfwd>

// Reports a scan on stderr: a progress line that rewrites itself on a terminal, and one line
// for every page that could not be opened.
class CliReporter : public ScanReporter {
public:
    CliReporter(std::ostream& err, bool showProgress, bool showMessages);
    ~CliReporter() override;

    void SetProgress(const std::string& strCurLink, const std::string& strLinkCount) override;
    void ShowOpenFailure(const std::string& strText, const std::string& strCaption,
                         const std::string& strPath) override;
    void SetDepth(int nLevel) override;
    void EndProgress();
    int OpenFailures() const { return m_nOpenFailures; }

private:
    std::ostream& m_err;
    bool m_bProgress;
    bool m_bMessages;
    bool m_bLineShown = false;
    int m_nOpenFailures = 0;
    int m_nDepth = -1; // shown once the scan reports it
    std::chrono::steady_clock::time_point m_lastDraw{};
};
