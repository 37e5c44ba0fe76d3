#include "app/scandlg.h"

#include "app/messages.h"

#include <QLabel>

namespace {
// Dialog units of an 8-point dialog font, roughly, in pixels.
QRect Units(int x, int y, int w, int h) {
    return QRect(x * 3 / 2, y * 13 / 8, w * 3 / 2, h * 13 / 8);
}
constexpr int kRedrawMs = 40;
} // namespace

CScanDlg::CScanDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Scanning...");
    messages::UseDialogFont(this);
    setModal(false);
    setFixedSize(Units(0, 0, 292, 79).size());
    m_pCurLink = new QLabel("Static", this);
    m_pCurLink->setGeometry(Units(7, 22, 278, 14));
    m_pCurLink->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_pLinkCount = new QLabel("Static", this);
    m_pLinkCount->setGeometry(Units(95, 41, 101, 18));
    m_pLinkCount->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_sinceDraw.start();
}

void CScanDlg::SetProgress(const std::string& strCurLink, const std::string& strLinkCount) {
    m_pCurLink->setText(QString::fromStdString(strCurLink));
    m_pLinkCount->setText(QString::fromStdString(strLinkCount));
    // The scan runs on this thread and takes no input meanwhile: paint the window now, a
    // few dozen times a second, so the user sees it move without slowing the scan.
    if (m_sinceDraw.elapsed() >= kRedrawMs) {
        repaint();
        m_sinceDraw.restart();
    }
}

void CScanDlg::ShowOpenFailure(const std::string& strText, const std::string& strCaption,
                               const std::string&) {
    messages::Show(nullptr, QString::fromStdString(strText), QString::fromStdString(strCaption));
}
