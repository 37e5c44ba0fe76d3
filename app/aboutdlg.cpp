/*
 * Builds the whole about box in its constructor, from controls that are placed by pixel and owned
 * by the dialog, and lets the OK button close it through accept().
 */
#include "app/aboutdlg.h"

#include "app/splashwnd.h"

#include "app/messages.h"

#include <QLabel>
#include <QPushButton>

const char* const kLicenceLine = "Free software under the MIT License (see LICENSE).";

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About...");
    messages::UseDialogFont(this);
    // 186 * 3/2 is 279, and 140 * 13/8 is 227.5, taken up to 228.
    setFixedSize(279, 228); // 186 x 140 dialog units
    m_pText = new QLabel(
        QString("TAVISK -  Off-Line html site management \n%1\nVer 1.0").arg(OwnerLine()), this);
    m_pText->setGeometry(10, 11, 258, 60);
    m_pText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pLicence = new QLabel(kLicenceLine, this);
    m_pLicence->setGeometry(10, 150, 258, 30);
    m_pLicence->setWordWrap(true);
    m_pLicence->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* ok = new QPushButton("OK", this);
    ok->setGeometry(193, 193, 75, 23);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
