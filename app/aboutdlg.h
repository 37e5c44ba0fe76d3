#pragma once

#include <QDialog>

class QLabel;

// "About...": the program's name, the owner line and the version.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent);
    QLabel* m_pText;
};
