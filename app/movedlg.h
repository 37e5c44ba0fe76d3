#pragma once

// "Move or rename...": asks for the new path of a file or folder of the site, checks the
// site, shows the move with every reference it rewrites, makes it, and scans again.

#include <QDialog>

#include <functional>
#include <string>

class CMainFrame;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class tre;

// The new path, typed below the root folder or absolute; it opens with the old path below
// the root, its last name selected.
class CMoveDlg : public QDialog {
    Q_OBJECT
public:
    // `root` ends in "/"; `from` is absolute, as spelled on disk.
    CMoveDlg(QWidget* parent, const std::string& root, const std::string& from);

    // The typed path made absolute: below the root unless it starts with "/", "." and ".."
    // resolved, runs of "/" and a final "/" taken out. A name shown as it was (one that is
    // not UTF-8 shows U+FFFD) keeps the bytes it has on disk.
    std::string Target() const;
    // True when a name of the field holds U+FFFD that stands for no name of the old path:
    // its bytes are not known, and OK keeps the dialog open.
    bool HasUnknownBytes() const;
    // True when a page is to be left at the old address, sending the reader on.
    bool LeaveStub() const;

    QLabel* m_pText;
    QLineEdit* m_pPath;
    // Off at first; only a page can be replaced by one, so it is disabled for anything else.
    QCheckBox* m_pStub;
    QPushButton* m_pOk;
    QPushButton* m_pCancel;

    // An empty path keeps the dialog open.
    void accept() override;

private:
    std::string TypedBytes() const;
    std::string m_strRoot;
    std::string m_strFrom; // below the root, as on disk
};

// The file or folder that the node names, absolute and as spelled on disk without a final
// "/", when it exists below the scan's root folder; else empty.
std::string MovablePath(const tre* node);

// The command on the node the tree menu was opened on (the selected node without a menu).
void MoveOrRename(CMainFrame& frame);

// Tests: called with the check's progress window once it shows, before the check reads.
void SetMoveCheckHook(std::function<void(QDialog&)> hook);
