#pragma once

// The two dialogs that steer the site map: which kinds to include, and another path when the
// file cannot be created.

#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;

class CMapOptionsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CMapOptionsDlg(QWidget* parent);
    // Loads the boxes from the members and names the default path.
    void OnInitDialog();
    int exec() override;

    int m_bFolders = 0;
    int m_bExternal = 0;
    int m_bPictures = 0;
    int m_bInDoc = 0;
    int m_bOther = 0;

    QLabel* m_pText;        // 1033
    QCheckBox* m_pPictures; // 1008
    QCheckBox* m_pExternal; // 1009
    QCheckBox* m_pInDoc;    // 1010
    QCheckBox* m_pFolders;  // 1011
    QCheckBox* m_pOther;    // 1012

    void accept() override;
};

class CNewPathDlg : public QDialog {
    Q_OBJECT
public:
    explicit CNewPathDlg(QWidget* parent);
    void OnInitDialog();
    int exec() override;
    // The exchange and its length check; false keeps the dialog open.
    bool Exchange();

    std::string m_strNewPath;
    int m_bAbsolute = 0;

    QLineEdit* m_pPath;     // 1025
    QCheckBox* m_pAbsolute; // 1007

    static constexpr int kMaxPath = 80;

    void accept() override;
};
