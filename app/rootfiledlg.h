#pragma once

// "Root file": the start file (typed, picked from the ten recent roots, or browsed), the root
// folder, the folder policy and the link limit.

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Where a start file typed with a root folder leads. A bare name, or a path with folders, is
// taken below the root; a relative path that begins with the root as typed, or one that names
// an existing file only so, below the current folder; an absolute one as it is. Both come back
// absolute, the root with its final "/", with `reference` the start file below the root.
// False when the start file lies outside the root.
struct StartAndRoot {
    std::string start;
    std::string root;
    std::string reference;
};
bool PlaceStartFile(const std::string& typedStart, const std::string& typedRoot,
                    StartAndRoot& placed);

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
    // Where the file chooser opens: the folder of the start file or of the root already
    // typed, else the one the last choice came from.
    QString BrowseFolder() const;
    // True when the dialog may close with OK.
    bool OnOK();

    int exec() override;

    int m_bLookForFile = 0;
    std::string m_strStartPath;
    std::string m_strRootDir;
    std::string m_strStartName;
    int m_nMaxLink = 0;
    // 1 when pages are read in the order of their shortest click path from the start page.
    int m_bShortestPaths = 0;
    std::string m_strLastText;
    // The start file and root as the scan takes them (absolute), after OK.
    StartAndRoot m_placed;

    QComboBox* m_pStart;      // 1023
    QLineEdit* m_pRootDir;    // 1024
    QRadioButton* m_pLook;    // 1028
    QLineEdit* m_pStartName;  // 1029
    QRadioButton* m_pExplore; // 1030
    QLineEdit* m_pMaxLink;    // 1034
    QCheckBox* m_pShortest;   // below "Max link"
    QPushButton* m_pOk;       // 1

    // The file-open dialog, opened in `folder` with the file-type `filter`; tests answer it.
    std::function<QString(QWidget* owner, const QString& folder, const QString& filter)> m_browse;

private:
    void accept() override;
    // Adds the final "/" to a root field that names an existing folder without it.
    void CompleteRootDir();
};

// The chooser's file types: pages are named .htm or .html here.
extern const char* const kBrowseFilter;

// The framework's integer check: a whole number, blanks around it allowed.
bool ParseDialogInteger(const QString& text, int& value);
