/*
 * Draws a node between its referrers and its links, and turns clicks on the boxes into selections.
 * A paint empties the hit list and fills it again while drawing, so a later click is matched
 * against what was last laid out. The scroll position lives in m_nScrollPos: drawing subtracts it
 * from the row positions, and the scroll bar is set from it. Scroll actions go through Scroll,
 * which changes that position and asks for a repaint.
 */
#include "views/linkmapview.h"

#include "app/mainframe.h"
#include "app/siteapp.h"
#include "site/node.h"
#include "views/treeview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

// Colours as 0x00BBGGRR values are given here as red, green, blue.
const QColor kMiddlePen(255, 0, 0);
const QColor kReferrerPen(255, 60, 0);
const QColor kReferrerBrush(255, 255, 0);
const QColor kLinkPen(255, 0, 255);
const QColor kLinkBrush(255, 200, 0);

QString Label(const tre* node) {
    return WinVista::LabelOf(node);
}

// The outline and fill of a classic rectangle from (l, t) to (r, b), right and bottom
// excluded.
void DrawBox(QPainter& dc, const MapRect& r, const QColor& pen, const QBrush& brush) {
    dc.setPen(QPen(pen, 1));
    dc.setBrush(brush);
    // A one-pixel outline makes drawRect cover one pixel more than the size given, so edges 10 and
    // 20 paint pixels 10 to 19.
    dc.drawRect(QRect(r.left, r.top, r.right - r.left - 1, r.bottom - r.top - 1));
}

// Text with its top-left corner (or top-right, when right-aligned) at (x, y).
void DrawLabel(QPainter& dc, int x, int y, const QString& text, bool alignRight = false) {
    QFontMetrics fm = dc.fontMetrics();
    if (alignRight)
        x -= fm.horizontalAdvance(text);
    dc.setPen(Qt::black);
    dc.drawText(x, y + fm.ascent(), text);
}

} // namespace

RVista::RVista(QWidget* parent) : QAbstractScrollArea(parent) {
    m_pBackground = QPixmap(":/res/FONDO.png");
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // actionTriggered arrives before the bar takes its new value, which lets OnScrollAction put
    // its own position in place.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { OnScrollAction(action); });
}

RVista::~RVista() {
    ClearHitRects();
}

void RVista::paintEvent(QPaintEvent*) {
    DrawView();
}

void RVista::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBar();
    viewport()->update();
}

// The painter opens on the viewport, so this must run inside its paint event; elsewhere, ask for
// an update.
void RVista::DrawView() {
    QPainter dc(viewport());
    const QRect client = viewport()->rect();
    if (!m_pBackground.isNull())
        dc.drawTiledPixmap(client, m_pBackground);
    else
        dc.fillRect(client, Qt::white);
    dc.setFont(*theApp().m_pFont);
    // Cleared even when no map follows, so that no box of an earlier paint stays clickable.
    ClearHitRects();
    UpdateScrollBar();
    if (theApp().m_scan.m_bScanDone)
        DrawNodeMap(dc);
}

void RVista::DrawNodeMap(QPainter& dc) {
    const ScanState& scan = theApp().m_scan;
    if (!m_pCurNode || !scan.m_bScanDone || !scan.m_pRoot)
        return;
    QRect client = viewport()->rect();
    m_rcClient = {client.left(), client.top(), client.left() + client.width(),
                  client.top() + client.height()};
    const int left = m_rcClient.left, top = m_rcClient.top, right = m_rcClient.right,
              bottom = m_rcClient.bottom;
    QString label = Label(m_pCurNode);
    QFontMetrics fm = dc.fontMetrics();
    int w = fm.horizontalAdvance(label), h = fm.height();
    // Centred with a margin of 4: a client width of 400 and a label of 100 give 146 to 254. The
    // scroll position plays no part, so this box stays put while the columns move.
    MapRect middle{(right - left - w) / 2 - 4, (bottom - top - h) / 2 - 4,
                   (right - left + w) / 2 + 4, (bottom - top + h) / 2 + 4};
    DrawBox(dc, middle, kMiddlePen, Qt::white);
    AddHitRect(middle, m_pCurNode);
    DrawLabel(dc, middle.left + 3, middle.top + 1, label);

    tre* referrers[kMaxReferrers];
    int r = 0;
    // The limit passed is the size of the array on the stack; the two must stay equal.
    scan.m_pRoot->CollectReferrers(m_pCurNode->m_strPath, referrers, r, kMaxReferrers);
    // The links listed are the children of the node found for this path, which need not be
    // m_pCurNode itself.
    m_pLinksOf = scan.m_pRoot->FindFirstReference(m_pCurNode->m_strPath);
    int k = 0;
    if (m_pLinksOf)
        for (const tre* c = m_pLinksOf->m_pChild; c; c = c->m_pNext)
            ++k;
    // The longer column sets the scroll range: 3 referrers and 8 links make 8 rows. The bar is
    // updated again because DrawView did so with the previous count.
    m_nRows = std::max(r, k);
    UpdateScrollBar();
    DrawColumns(dc, k, r, referrers);
    m_pLinksOf = nullptr;
}

// Row i starts at i * lh - s: with line height 20 and scroll position 50, row 3 is drawn at 10 and
// row 0 at -50, above the view.
int RVista::DrawColumns(QPainter& dc, int nLinks, int nReferrers, tre** apReferrers) {
    const int lh = theApp().m_nLineHeight, s = m_nScrollPos;
    const int clientWidth = m_rcClient.right - m_rcClient.left;
    int i = 0;
    for (tre* c = m_pLinksOf ? m_pLinksOf->m_pChild : nullptr; c && i < nLinks; c = c->m_pNext, ++i)
        DrawLinkBox(dc, c, clientWidth - 5, i * lh - s);
    for (int j = 0; j < nReferrers; ++j)
        DrawReferrerBox(dc, apReferrers[j], 5, j * lh - s);
    return 1;
}

int RVista::DrawReferrerBox(QPainter& dc, tre* node, int x, int y) {
    QString label = Label(node);
    QFontMetrics fm = dc.fontMetrics();
    MapRect box{x, y, x + fm.horizontalAdvance(label) + 5, y + fm.height() + 2};
    if (box.bottom >= 0 && box.top < m_rcClient.bottom) { // outside, the window clips it all
        DrawBox(dc, box, kReferrerPen, kReferrerBrush);
        DrawLabel(dc, x + 2, y, label);
    }
    AddHitRect(box.Normalized(), node);
    return 1;
}

int RVista::DrawLinkBox(QPainter& dc, tre* node, int x, int y) {
    QString label = Label(node);
    QFontMetrics fm = dc.fontMetrics();
    // Here x is the right edge and the box grows leftwards: x 395 and a label of 80 give a left
    // edge of 310.
    MapRect box{x - fm.horizontalAdvance(label) - 5, y, x, y + fm.height() + 2};
    if (box.bottom >= 0 && box.top < m_rcClient.bottom) {
        DrawBox(dc, box, kLinkPen, kLinkBrush);
        DrawLabel(dc, x - 2, y, label, true);
    }
    AddHitRect(box.Normalized(), node);
    return 1;
}

void RVista::AddHitRect(const MapRect& rect, tre* node) {
    // The constructor links the record into the list, which then owns it until ClearHitRects.
    auto* record = new CHitRect(&m_pHitList);
    record->m_rect = rect;
    record->m_pNode = node;
}

void RVista::ClearHitRects() {
    while (m_pHitList)
        delete m_pHitList; // each record takes itself out of the list
    m_pHitList = nullptr;
}

int RVista::ScrollMaximum() const {
    // One spare row is added: 10 rows of height 20 give 220.
    return (m_nRows + 1) * theApp().m_nLineHeight;
}

int RVista::UpdateScrollBar() {
    // The classic bar's maximum includes the page; Qt's excludes it.
    QScrollBar* bar = verticalScrollBar();
    int page = height();
    bar->setPageStep(page);
    bar->setSingleStep(theApp().m_nLineHeight);
    // With a maximum of 220 and a page of 100 the range ends at 121; when the page is larger it
    // ends at 0 and the bar hides.
    bar->setRange(0, std::max(0, ScrollMaximum() - page + 1));
    bar->setValue(m_nScrollPos);
    return 1;
}

void RVista::OnScrollAction(int action) {
    QScrollBar* bar = verticalScrollBar();
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        Scroll(SB_LINEUP);
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        Scroll(SB_LINEDOWN);
        break;
    case QAbstractSlider::SliderPageStepSub:
        Scroll(SB_PAGEUP);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        Scroll(SB_PAGEDOWN);
        break;
    case QAbstractSlider::SliderMove:
        Scroll(SB_THUMBTRACK, bar->sliderPosition());
        break;
    case QAbstractSlider::SliderToMinimum:
        Scroll(SB_TOP);
        break;
    case QAbstractSlider::SliderToMaximum:
        Scroll(SB_BOTTOM);
        break;
    default:
        return;
    }
    // Qt copies the slider position into the value after this handler, so without this line its
    // own step would replace the one Scroll chose. The position may exceed the bar's range, hence
    // the cap.
    bar->setSliderPosition(std::min(m_nScrollPos, bar->maximum()));
}

void RVista::Scroll(int request, int thumb) {
    const int lh = theApp().m_nLineHeight;
    const int pos = m_nScrollPos, maxPos = ScrollMaximum();
    int next;
    switch (request) {
    case SB_LINEUP:
        next = pos >= lh ? pos - lh : 0;
        break;
    case SB_LINEDOWN:
        // Stops at the end: with maxPos 220 and line height 20, 190 goes to 210, but 205 goes to
        // 220. Page steps do the same with five lines.
        next = pos < maxPos - lh ? pos + lh : maxPos;
        break;
    case SB_PAGEUP:
        next = pos >= 5 * lh ? pos - 5 * lh : 0;
        break;
    case SB_PAGEDOWN:
        next = pos < maxPos - 5 * lh ? pos + 5 * lh : maxPos;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        next = thumb;
        break;
    case SB_TOP:
        next = 0;
        break;
    case SB_BOTTOM:
        next = maxPos;
        break;
    // SB_ENDSCROLL ends up here and leaves the position alone.
    default:
        return;
    }
    m_nScrollPos = next;
    verticalScrollBar()->setValue(next);
    viewport()->update();
}

void RVista::mousePressEvent(QMouseEvent* event) {
    QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        SelectAt(p);
    else if (event->button() == Qt::RightButton)
        m_ptRClick = p;
    QAbstractScrollArea::mousePressEvent(event);
}

void RVista::SelectAt(QPoint point) {
    // The search follows drawing order, so the first box drawn wins where boxes overlap. A click
    // outside them keeps the selection.
    CHitRect* hit = m_pHitList;
    while (hit && !hit->m_rect.Contains(point.x(), point.y()))
        hit = hit->m_pNext;
    if (!hit)
        return;
    CMainFrame* frame = theApp().m_pFrame;
    frame->m_pSelNode = hit->m_pNode;
    // When this changes the tree's current item, OnSelChanged makes the node the map's m_pCurNode
    // and resets the scroll position to 0.
    frame->m_pTreeView->SelectNodeItem(hit->m_pNode);
    viewport()->update();
}
