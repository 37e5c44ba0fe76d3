/*
 * Shows the name, path, size and depth of the node selected in the main frame as read-only text.
 * Refresh() asks Lines() for the texts, which in turn takes them from the frame's selection and
 * the last scan, and then lays them out in the text box. Nothing here watches the selection or the
 * font, so Refresh() has to be called after either changes. The pane also ends the life of the
 * scan's tree when it is destroyed.
 */
#include "views/infopane.h"

#include "app/mainframe.h"
#include "app/siteapp.h"
#include "site/disk.h"
#include "site/node.h"
#include "site/resolve.h"

#include <QFileInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// A file or folder of this disk, as opposed to an address or an in-page reference.
bool IsLocal(const tre* node) {
    // Both tests are needed: a node of another kind still counts as not local when its path is an
    // external one.
    return node->m_nKind != KIND_EXTERNAL && node->m_nKind != KIND_ANCHOR &&
           !IsExternalPath(node->m_strPath.str());
}

} // namespace

RisVista::RisVista(QWidget* parent) : QWidget(parent) {
    m_pBackground = QPixmap(":/res/FONDOC.png");
    m_pText = new QTextEdit(this);
    m_pText->setReadOnly(true);
    m_pText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_pText->setLineWrapMode(QTextEdit::NoWrap);
    m_pText->setFrameShape(QFrame::NoFrame);
    m_pText->setUndoRedoEnabled(false);
    m_pText->setTabChangesFocus(true); // Tab goes on to the next pane
    // The tile shows through the text, as it did under the drawn lines.
    QPalette palette = m_pText->palette();
    // The text box fills its background with the Base role, so the tile goes there, or plain white
    // when the picture did not load.
    palette.setBrush(QPalette::Base,
                     m_pBackground.isNull() ? QBrush(Qt::white) : QBrush(m_pBackground));
    // Fixed, because a dark desktop theme would otherwise put light text on this background.
    palette.setColor(QPalette::Text, Qt::black);
    m_pText->setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pText);
    Refresh();
}

// Pointers to nodes of that tree must not be followed after this.
RisVista::~RisVista() {
    theApp().m_scan.DestroyTree();
}

QString RisVista::PathText(const tre* node) {
    const std::string path = node->m_strPath.str();
    return QString::fromStdString(IsLocal(node) ? disk::OnDiskPath(path) : path);
}

// Asks the disk anew at each call, so a local file shows its size now and not that of the scan.
// Folders and other entries that are not regular files fall to the node's own count.
QString RisVista::SizeText(const tre* node) {
    if (!IsLocal(node))
        return QString::number(node->m_nSize);
    const std::string path = node->m_strPath.str();
    switch (disk::TypeOf(path)) {
    case disk::EntryType::Missing:
        return "missing";
    case disk::EntryType::Regular:
        return QString::number(QFileInfo(QString::fromStdString(disk::OnDiskPath(path))).size());
    default:
        return QString::number(node->m_nSize);
    }
}

// Gives no lines without a frame, without a selection or while the scan is not done, and Refresh()
// then leaves the pane empty.
QStringList RisVista::Lines() const {
    const CSiteApp& app = theApp();
    const tre* n = app.m_pFrame ? app.m_pFrame->m_pSelNode : nullptr;
    if (!n || !app.m_scan.m_bScanDone)
        return {};
    QString name = n->m_strName.empty() ? "???" : QString::fromStdString(n->m_strName);
    return {"       File: " + name, "   FullPath: " + PathText(n), "    Size: " + SizeText(n),
            "   Depth: " + QString::number(n->m_nLevel)};
}

// The text is replaced first and the formats set afterwards, since they belong to the blocks that
// setPlainText() makes. With a line height of 16 the rows start at 16, 32, 48 and 64.
void RisVista::Refresh() {
    const CSiteApp& app = theApp();
    if (app.m_pFont)
        m_pText->setFont(*app.m_pFont);
    const int lh = app.m_nLineHeight;
    // Qt's default document margin would add to the distances set below.
    m_pText->document()->setDocumentMargin(0);
    m_pText->setPlainText(Lines().join('\n'));
    // Rows one line height apart, the first one line height down, 10 pixels in.
    QTextCursor all(m_pText->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat rows;
    rows.setLineHeight(lh, QTextBlockFormat::FixedHeight);
    rows.setLeftMargin(10);
    all.mergeBlockFormat(rows);
    // Merged into the first block with only the top margin set, so its line height and left margin
    // from above stay.
    QTextBlockFormat first;
    first.setTopMargin(lh);
    QTextCursor(m_pText->document()->firstBlock()).mergeBlockFormat(first);
}
