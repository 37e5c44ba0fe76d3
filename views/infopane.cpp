/*
 * Paints the selected node's details over a background and fetches the text again at each paint,
 * so a change of selection needs only an update of the widget.
 */
#include "views/infopane.h"

#include "app/mainframe.h"
#include "app/siteapp.h"
#include "site/node.h"

#include <QPainter>

RisVista::RisVista(QWidget* parent) : QWidget(parent) {
    m_pBackground = QPixmap(":/res/FONDOC.png");
}

RisVista::~RisVista() {
    theApp().m_scan.DestroyTree();
}

QStringList RisVista::Lines() const {
    const CSiteApp& app = theApp();
    const tre* n = app.m_pFrame ? app.m_pFrame->m_pSelNode : nullptr;
    // Until a scan is done the list is empty and the paint shows the background alone.
    if (!n || !app.m_scan.m_bScanDone)
        return {};
    QString name = n->m_strName.empty() ? "???" : QString::fromStdString(n->m_strName);
    return {"       File: " + name, "   FullPath: " + QString::fromStdString(n->m_strPath),
            "    Size: " + QString::number(n->m_nSize),
            "   Depth: " + QString::number(n->m_nLevel)};
}

void RisVista::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    if (!m_pBackground.isNull())
        dc.drawTiledPixmap(rect(), m_pBackground);
    else
        dc.fillRect(rect(), Qt::white);
    dc.setFont(*theApp().m_pFont);
    dc.setPen(Qt::black);
    const int lh = theApp().m_nLineHeight;
    const int ascent = dc.fontMetrics().ascent();
    QStringList lines = Lines();
    // drawText takes a baseline, hence the ascent: with line height 16 and ascent 12, row 0 lands
    // at 28.
    for (int row = 0; row < lines.size(); ++row)
        dc.drawText(10, (row + 1) * lh + ascent, lines[row]);
}
