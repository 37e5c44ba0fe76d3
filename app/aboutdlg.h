#pragma once

#include <QDialog>

class QLabel;

// "About...": the program's name, the owner line and the version, and the licence below them.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent);
    QLabel* m_pText;
    QLabel* m_pLicence;
};

// The licence line of the about box.
extern const char* const kLicenceLine;
