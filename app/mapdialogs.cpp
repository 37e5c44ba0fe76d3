/*
 * Builds the two site map dialogs and carries their values between the controls and the public
 * members. The caller sets the members, runs the dialog and reads them back: exec fills the
 * controls first, and accept stores them before closing. Cancel goes to reject, which leaves the
 * members as the caller set them. The path dialog can also refuse OK, because its accept depends
 * on a length check.
 */
#include "app/mapdialogs.h"

#include "app/dialogunits.h"
#include "app/messages.h"
#include "app/siteapp.h"
#include "sitemap/sitemapwriter.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Typing past the limit is not possible; a longer preset stays as it is until it is shortened.
class LimitedEdit : public QLineEdit {
public:
    // textEdited reports edits by the user and not setText, so putting the old text back inside
    // the handler does not call it again.
    LimitedEdit(int limit, QWidget* parent) : QLineEdit(parent), m_limit(limit) {
        connect(this, &QLineEdit::textEdited, this, [this](const QString& now) {
            // Both tests are needed. With a limit of 80 and a preset of 90, deleting one character
            // gives 89, which is shorter than before and stays; typing one gives 91, and the 90
            // come back. A paste that goes too far is refused whole, not cut.
            if (now.size() > m_limit && now.size() > m_last.size()) {
                setText(m_last);
                return;
            }
            m_last = now;
        });
    }
    // m_last has to be set by hand here. Left empty, it would make the first key typed into an
    // overlong preset clear the field.
    void Preset(const QString& text) {
        setText(text);
        m_last = text;
    }

private:
    int m_limit;
    QString m_last;
};

// accept is virtual, so the OK button reaches the override of the dialog passed in, with its
// storing and checks.
void Buttons(QDialog* dlg, const QRect& ok, const QRect& cancel) {
    auto* okButton = Place(new QPushButton("OK", dlg), ok);
    auto* cancelButton = Place(new QPushButton("Cancel", dlg), cancel);
    okButton->setDefault(true);
    QObject::connect(okButton, &QPushButton::clicked, dlg, &QDialog::accept);
    QObject::connect(cancelButton, &QPushButton::clicked, dlg, &QDialog::reject);
}

} // namespace

CMapOptionsDlg::CMapOptionsDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Construct a HTML map file...");
    messages::UseDialogFont(this);
    setFixedSize(Units(0, 0, 186, 165).size());
    Buttons(this, Units(129, 126, 50, 14), Units(129, 144, 50, 14));
    m_pText = Place(new QLabel("Static", this), Units(7, 7, 172, 44));
    m_pText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pText->setWordWrap(true);
    m_pPictures = Place(new QCheckBox("Pictures (gif && jpg)", this), Units(7, 75, 108, 14));
    m_pExternal = Place(new QCheckBox("External http references", this), Units(7, 90, 108, 14));
    m_pInDoc = Place(new QCheckBox("In-doc references (#)", this), Units(7, 105, 108, 14));
    m_pFolders = Place(new QCheckBox("Folders", this), Units(7, 120, 108, 14));
    m_pOther = Place(new QCheckBox("Other", this), Units(7, 136, 108, 14));
}

void CMapOptionsDlg::OnInitDialog() {
    m_pFolders->setChecked(m_bFolders);
    m_pExternal->setChecked(m_bExternal);
    m_pPictures->setChecked(m_bPictures);
    m_pInDoc->setChecked(m_bInDoc);
    m_pOther->setChecked(m_bOther);
    // Always the default path, whatever path is written in the end.
    QString path = QString::fromStdString(theApp().m_scan.m_strRoot + kSiteMapName);
    m_pText->setText(QString("The file %1 \nwill be created. If the file exist \nit vill be "
                             "overwritten. It's ok ?")
                         .arg(path));
}

// Loading here, not in the constructor, lets the caller set the members after construction. Code
// that runs the dialog without exec must call OnInitDialog itself.
int CMapOptionsDlg::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void CMapOptionsDlg::accept() {
    m_bFolders = m_pFolders->isChecked();
    m_bExternal = m_pExternal->isChecked();
    m_bPictures = m_pPictures->isChecked();
    m_bInDoc = m_pInDoc->isChecked();
    m_bOther = m_pOther->isChecked();
    QDialog::accept();
}

CNewPathDlg::CNewPathDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Dialog");
    messages::UseDialogFont(this);
    setFixedSize(Units(0, 0, 186, 95).size());
    Buttons(this, Units(129, 74, 50, 14), Units(77, 74, 50, 14));
    m_pPath = Place(new LimitedEdit(kMaxPath, this), Units(20, 25, 151, 15));
    Place(new QLabel("Please define a new pathname:", this), Units(19, 12, 148, 8));
    m_pAbsolute = Place(new QCheckBox("Use absolute pathname", this), Units(22, 49, 147, 12));
}

void CNewPathDlg::OnInitDialog() {
    static_cast<LimitedEdit*>(m_pPath)->Preset(QString::fromStdString(m_strNewPath));
    m_pAbsolute->setChecked(m_bAbsolute);
    m_pPath->setFocus();
}

int CNewPathDlg::exec() {
    OnInitDialog();
    return QDialog::exec();
}

// The edit lets an overlong preset stand, so the length is tested again here. On false neither
// member has changed. The limit counts QString units, so 80 accented letters pass although they
// take more than 80 bytes in m_strNewPath.
bool CNewPathDlg::Exchange() {
    QString text = m_pPath->text();
    if (text.size() > kMaxPath) {
        messages::Show(this, QString("Please enter no more than %1 characters.").arg(kMaxPath),
                       kAppTitle, QMessageBox::Warning);
        m_pPath->setFocus();
        return false;
    }
    m_strNewPath = text.toStdString();
    m_bAbsolute = m_pAbsolute->isChecked();
    return true;
}

void CNewPathDlg::accept() {
    if (Exchange())
        QDialog::accept();
}
