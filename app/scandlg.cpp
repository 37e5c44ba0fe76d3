#include "app/scandlg.h"

#include "app/dialogunits.h"
#include "app/mapwatch.h"
#include "app/messages.h"
#include "site/disk.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

CScanDlg::CScanDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Scanning...");
    messages::UseDialogFont(this);
    setModal(false);
    // The template's 79 units grow by a row for Cancel.
    setFixedSize(Units(0, 0, 292, 96).size());
    m_pCurLink = new QLabel("Static", this);
    m_pCurLink->setGeometry(Units(7, 22, 278, 14));
    m_pCurLink->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_pLinkCount = new QLabel("Static", this);
    m_pLinkCount->setGeometry(Units(95, 41, 101, 18));
    m_pLinkCount->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_pCancel = new QPushButton("Cancel", this);
    m_pCancel->setGeometry(Units(121, 75, 50, 14));
    connect(m_pCancel, &QPushButton::clicked, this, &CScanDlg::reject);
    m_sinceDraw.start();
    new MapWatch(this); // the scan goes on behind a progress window the window manager lost
}

void CScanDlg::reject() {
    // The window stays until the scan has come back; the scan stops at its next link.
    m_pCancel->setEnabled(false);
    if (m_onCancel)
        m_onCancel();
}

void CScanDlg::SetProgress(const std::string& strCurLink, const std::string& strLinkCount) {
    m_pCurLink->setText(QString::fromStdString(strCurLink));
    m_pLinkCount->setText(QString::fromStdString(strLinkCount));
    // The scan runs on this thread: a few dozen times a second the windows get their paint
    // and window-system events (the caller holds user input back), so the user sees this
    // window move without slowing the scan.
    if (m_sinceDraw.elapsed() >= kRedrawMs) {
        m_sinceDraw.restart();
        QCoreApplication::processEvents();
    }
}

void CScanDlg::ShowOpenFailure(const std::string& strText, const std::string& strCaption,
                               const std::string& strPath) {
    if (m_bQuiet)
        return;
    messages::Box box;
    box.text = QString::fromStdString(strText);
    box.caption = QString::fromStdString(strCaption);
    box.detail = QString::fromStdString(disk::OnDiskPath(strPath));
    box.checkText = kQuietText;
    messages::Show(nullptr, box);
    m_bQuiet = box.checked;
}
