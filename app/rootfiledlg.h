#pragma once

// "Root file": the start file (typed, picked from the ten recent roots, or browsed), the root
// folder, the folder policy and the link limit.

#include <QDialog>

#include <functional>
#include <string>

class QComboBox;
class QLineEdit;
class QRadioButton;

class CRootFileDlg : public QDialog {
    Q_OBJECT
public:
    explicit CRootFileDlg(QWidget* parent);

    // Reads the recent roots and fills the controls; run by exec() and by tests.
    bool OnInitDialog();
    void OnSelChangeStart(int listIndex);
    void OnEditUpdateStart();
    void OnBrowse();
    void DeriveRootDir(const QString& text);
    // True when the dialog may close with OK.
    bool OnOK();

    int exec() override;

    int m_bLookForFile = 0;
    std::string m_strStartPath;
    std::string m_strRootDir;
    std::string m_strStartName;
    int m_nMaxLink = 0;
    std::string m_strLastText;

    QComboBox* m_pStart;      // 1023
    QLineEdit* m_pRootDir;    // 1024
    QRadioButton* m_pLook;    // 1028
    QLineEdit* m_pStartName;  // 1029
    QRadioButton* m_pExplore; // 1030
    QLineEdit* m_pMaxLink;    // 1034

    // The file-open dialog; tests answer it.
    std::function<QString(QWidget* owner)> m_browse;

    static constexpr int kMinLink = 1;
    static constexpr int kMaxLink = 32000;

private:
    void accept() override;
};

// The framework's integer check: a whole number, blanks around it allowed.
bool ParseDialogInteger(const QString& text, int& value);
