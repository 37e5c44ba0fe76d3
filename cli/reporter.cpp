/*
 * Shows a scan's progress on one terminal line that is erased and redrawn in place, and prints
 * failures as lines of their own. m_bLineShown tells whether a progress line is on screen; it must
 * be cleared before other output, which EndProgress does.
 */
#include "cli/reporter.h"

#include "cli/formats.h"

#include <ostream>

namespace {
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr size_t kShownLinkChars = 60;
} // namespace

CliReporter::CliReporter(std::ostream& err, bool showProgress, bool showMessages)
    : m_err(err), m_bProgress(showProgress), m_bMessages(showMessages) {}

CliReporter::~CliReporter() {
    EndProgress();
}

void CliReporter::SetProgress(const std::string& strCurLink, const std::string& strLinkCount) {
    if (!m_bProgress)
        return;
    auto now = std::chrono::steady_clock::now();
    // The first draw is immediate; later ones wait 100 ms, and calls in between are dropped.
    if (m_bLineShown && now - m_lastDraw < kRedrawEvery)
        return;
    m_lastDraw = now;
    std::string link = TerminalText(std::string_view(strCurLink).substr(0, kShownLinkChars));
    m_err << "\r\x1b[K" << strLinkCount << "  ";
    if (m_nDepth >= 0)
        m_err << "depth " << m_nDepth << "  ";
    m_err << link << std::flush;
    m_bLineShown = true;
}

void CliReporter::SetDepth(int nLevel) {
    m_nDepth = nLevel;
}

void CliReporter::EndProgress() {
    if (m_bLineShown)
        m_err << "\r\x1b[K" << std::flush;
    m_bLineShown = false;
}

void CliReporter::ShowOpenFailure(const std::string& strText, const std::string&,
                                  const std::string& strPath) {
    // Counted before the test, so a quiet run still knows its failures.
    ++m_nOpenFailures;
    if (!m_bMessages)
        return;
    EndProgress();
    m_err << strText << ": " << TerminalText(strPath) << '\n';
}
