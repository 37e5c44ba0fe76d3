/*
 * Draws the current node in a middle box, the pages that refer to it in a column on the left and
 * its links in a column on the right. Each paint throws away the list of hit records and builds it
 * again while drawing, and mouse, tooltips and keyboard all work on the records of the last paint.
 * The list's order is also the focus order: middle box, links, then referrers. The columns move
 * with m_nScrollPos, while the middle box stays. Choosing a box hands its node to the main frame
 * and the tree view.
 */
#include "views/linkmapview.h"

#include "app/healthpane.h"
#include "app/mainframe.h"
#include "app/siteapp.h"
#include "site/node.h"
#include "views/infopane.h"
#include "views/treeview.h"

#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <vector>

namespace {

// Colours as 0x00BBGGRR values are given here as red, green, blue.
const QColor kMiddlePen(255, 0, 0);
const QColor kReferrerPen(255, 60, 0);
const QColor kReferrerBrush(255, 255, 0);
const QColor kLinkPen(255, 0, 255);
const QColor kLinkBrush(255, 200, 0);
// The marks of what a check found, as on the tree's icons.
const QColor kBrokenMark(220, 0, 0);
const QColor kCaseMark(0, 90, 220);
// Room between the middle box and each side column.
constexpr int kColumnGap = 8;

// What the last check found at the node, or null.
const TreeMarks::Marked* MarkOf(const tre* node) {
    // Null also before the frame or its health pane exists. The result leads into the health
    // pane's marks, so callers use it at once and do not keep it.
    const CMainFrame* frame = theApp().m_pFrame;
    if (!node || !frame || !frame->m_pHealth)
        return nullptr;
    const auto& marked = frame->m_pHealth->Marks().Items();
    auto it = marked.find(node->m_nId);
    return it == marked.end() ? nullptr : &it->second;
}

QString Label(const tre* node) {
    return WinVista::LabelOf(node);
}

// The outline and fill of a classic rectangle from (l, t) to (r, b), right and bottom
// excluded.
void DrawBox(QPainter& dc, const MapRect& r, const QColor& pen, const QBrush& brush) {
    // drawRect() with a pen one pixel wide covers one pixel more than the size given, hence the
    // -1. A box from 10 to 20 is passed as 9 wide and fills pixels 10 to 19.
    dc.setPen(QPen(pen, 1));
    dc.setBrush(brush);
    dc.drawRect(QRect(r.left, r.top, r.right - r.left - 1, r.bottom - r.top - 1));
}

// Text with its top-left corner (or top-right, when right-aligned) at (x, y).
void DrawLabel(QPainter& dc, int x, int y, const QString& text, bool alignRight = false) {
    // drawText() takes the baseline, so the ascent is added to the top edge.
    QFontMetrics fm = dc.fontMetrics();
    if (alignRight)
        x -= fm.horizontalAdvance(text);
    dc.setPen(Qt::black);
    dc.drawText(x, y + fm.ascent(), text);
}

} // namespace

RVista::RVista(QWidget* parent) : QAbstractScrollArea(parent) {
    m_pBackground = QPixmap(":/res/FONDO.png");
    setFocusPolicy(Qt::StrongFocus);
    setMinimumWidth(60);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Listens to the user's actions and not to value changes, so the setValue() calls in this
    // class do not come back as scroll requests.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { OnScrollAction(action); });
}

RVista::~RVista() {
    ClearHitRects();
}

void RVista::paintEvent(QPaintEvent*) {
    DrawView();
}

// The scroll range depends on the height, and the middle box and the right column are placed by
// the client size, so everything is drawn anew.
void RVista::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBar();
    viewport()->update();
}

// The font is set before the map is drawn because the boxes are measured with the painter's font.
// The old hit records go first, even when no map follows, so that no box can be hit that is no
// longer shown.
void RVista::DrawView() {
    QPainter dc(viewport());
    const QRect client = viewport()->rect();
    if (!m_pBackground.isNull())
        dc.drawTiledPixmap(client, m_pBackground);
    else
        dc.fillRect(client, Qt::white);
    dc.setFont(*theApp().m_pFont);
    ClearHitRects();
    if (!m_pCurNode || !theApp().m_scan.m_bScanDone)
        m_nRows = 0; // no map: nothing to scroll to
    UpdateScrollBar();
    if (theApp().m_scan.m_bScanDone)
        DrawNodeMap(dc);
}

// The middle box is recorded first, which makes it index 0 of the hit list. MoveFocus() and the
// Enter key rely on that.
void RVista::DrawNodeMap(QPainter& dc) {
    const ScanState& scan = theApp().m_scan;
    m_nMoreReferrers = 0;
    if (!m_pCurNode || !scan.m_bScanDone || !scan.m_pRoot)
        return;
    QRect client = viewport()->rect();
    // Right and bottom are excluded here, whereas QRect::right() would be one pixel less.
    m_rcClient = {client.left(), client.top(), client.left() + client.width(),
                  client.top() + client.height()};
    const int left = m_rcClient.left, top = m_rcClient.top, right = m_rcClient.right,
              bottom = m_rcClient.bottom;
    QFontMetrics fm = dc.fontMetrics();
    FitWidths(fm, Label(m_pCurNode));
    QString label = Fitted(fm, Label(m_pCurNode), m_nMiddleWidth);
    int w = fm.horizontalAdvance(label), h = fm.height();
    // Centred with 4 pixels around the text: in a client 400 wide, a label of 100 gives a box from
    // 146 to 254.
    MapRect middle{(right - left - w) / 2 - 4, (bottom - top - h) / 2 - 4,
                   (right - left + w) / 2 + 4, (bottom - top + h) / 2 + 4};
    DrawBox(dc, middle, kMiddlePen, Qt::white);
    AddHitRect(middle, m_pCurNode);
    DrawLabel(dc, middle.left + 3, middle.top + 1, label);
    DrawMark(dc, middle, m_pCurNode);

    tre* referrers[kMaxReferrers];
    int r = 0;
    scan.m_pRoot->CollectReferrers(m_pCurNode->m_strPath, referrers, r, kMaxReferrers);
    // A full array may mean that more were found than fit, so they are counted again with more
    // room. If there are no more, n equals r, the count stays 0 and no extra line is drawn.
    if (r == kMaxReferrers) {
        // Told, not hidden: how many more pages refer to it. Every node took a link.
        std::vector<tre*> all(size_t(std::max(scan.m_nLinkCount, 0)) + kMaxReferrers + 1);
        int n = 0;
        scan.m_pRoot->CollectReferrers(m_pCurNode->m_strPath, all.data(), n, int(all.size()));
        m_nMoreReferrers = n - r;
    }
    // The right column lists the children of the node found here, which need not be m_pCurNode
    // itself. Null gives an empty column.
    m_pLinksOf = scan.m_pRoot->FindFirstReference(m_pCurNode->m_strPath);
    int k = 0;
    if (m_pLinksOf)
        for (const tre* c = m_pLinksOf->m_pChild; c; c = c->m_pNext)
            ++k;
    // The longer column decides, with one row more for the line that tells of further referrers.
    m_nRows = std::max(r + (m_nMoreReferrers > 0 ? 1 : 0), k);
    // Repeated because the range set in DrawView() still came from the row count of the paint
    // before.
    UpdateScrollBar();
    DrawColumns(dc, k, r, referrers);
    if (m_nMoreReferrers > 0)
        DrawLabel(dc, 7, r * RowPitch() - m_nScrollPos,
                  Fitted(fm, QString("\u2026 and %1 more").arg(m_nMoreReferrers), m_nSideWidth));
    // Valid during one paint only, so that no pointer into the tree is kept between paints.
    m_pLinksOf = nullptr;
    // Drawn last, so the dotted frame, two pixels outside the box, is not covered by its
    // neighbours.
    if (CHitRect* focused = hasFocus() ? HitAt(m_nFocusBox) : nullptr) {
        const MapRect& f = focused->m_rect;
        dc.setPen(QPen(Qt::black, 1, Qt::DotLine));
        dc.setBrush(Qt::NoBrush);
        dc.drawRect(QRect(f.left - 2, f.top - 2, f.right - f.left + 3, f.bottom - f.top + 3));
    }
}

void RVista::FitWidths(const QFontMetrics& fm, const QString& middle) {
    // The middle box takes what it needs up to a third; each column gets half of the rest.
    const int available = std::max(0, m_rcClient.right - m_rcClient.left - 10);
    // In a client 400 wide, 390 are available. A middle label of 200 is cut to 130, and each
    // column gets (390 - 130 - 8) / 2 - 8 = 118. The lower bounds keep the widths positive in a
    // very narrow window.
    m_nMiddleWidth = std::min(fm.horizontalAdvance(middle), std::max(available / 3, 16));
    m_nSideWidth = std::max(6, (available - m_nMiddleWidth - 8) / 2 - kColumnGap);
}

QString RVista::Fitted(const QFontMetrics& fm, const QString& label, int width) const {
    return fm.horizontalAdvance(label) <= width ? label
                                                : fm.elidedText(label, Qt::ElideMiddle, width);
}

void RVista::DrawMark(QPainter& dc, const MapRect& box, const tre* node) {
    const TreeMarks::Marked* mark = MarkOf(node);
    if (!mark)
        return;
    // Any mark other than Broken gets the second colour. The frame lies one pixel in, so that its
    // pen of two pixels stays within the box.
    dc.setPen(QPen(mark->mark == TreeMarks::Broken ? kBrokenMark : kCaseMark, 2));
    dc.setBrush(Qt::NoBrush);
    dc.drawRect(
        QRect(box.left + 1, box.top + 1, box.right - box.left - 3, box.bottom - box.top - 3));
}

int RVista::RowPitch() const {
    // Boxes are a text line and two pixels high; rows are never closer than that.
    return std::max(theApp().m_nLineHeight, QFontMetrics(*theApp().m_pFont).height() + 3);
}

int RVista::DrawColumns(QPainter& dc, int nLinks, int nReferrers, tre** apReferrers) {
    // Row i has its top at i * lh - s: with a pitch of 19 and scrolled by 30, row 1 is at -11 and
    // still partly seen, row 2 at 8. The links go before the referrers, which sets the order in
    // which the focus visits them.
    const int lh = RowPitch(), s = m_nScrollPos;
    const int clientWidth = m_rcClient.right - m_rcClient.left;
    int i = 0;
    for (tre* c = m_pLinksOf ? m_pLinksOf->m_pChild : nullptr; c && i < nLinks; c = c->m_pNext, ++i)
        DrawLinkBox(dc, c, clientWidth - 5, i * lh - s);
    for (int j = 0; j < nReferrers; ++j)
        DrawReferrerBox(dc, apReferrers[j], 5, j * lh - s);
    return 1;
}

int RVista::DrawReferrerBox(QPainter& dc, tre* node, int x, int y) {
    QFontMetrics fm = dc.fontMetrics();
    // The box is 5 wider than its label, so the label gets 5 less than the column.
    QString label = Fitted(fm, Label(node), m_nSideWidth - 5);
    MapRect box{x, y, x + fm.horizontalAdvance(label) + 5, y + fm.height() + 2};
    if (box.bottom >= 0 && box.top < m_rcClient.bottom) { // outside, the window clips it all
        DrawBox(dc, box, kReferrerPen, kReferrerBrush);
        DrawLabel(dc, x + 2, y, label);
        DrawMark(dc, box, node);
    }
    // Recorded even when out of view: the keyboard focus must be able to reach the box, and
    // MoveFocus() reads its place to scroll there.
    AddHitRect(box.Normalized(), node);
    return 1;
}

int RVista::DrawLinkBox(QPainter& dc, tre* node, int x, int y) {
    QFontMetrics fm = dc.fontMetrics();
    QString label = Fitted(fm, Label(node), m_nSideWidth - 5);
    // Grows to the left from x: with x at 395 and a label of 60 the box runs from 330 to 395.
    MapRect box{x - fm.horizontalAdvance(label) - 5, y, x, y + fm.height() + 2};
    if (box.bottom >= 0 && box.top < m_rcClient.bottom) {
        DrawBox(dc, box, kLinkPen, kLinkBrush);
        DrawLabel(dc, x - 2, y, label, true);
        DrawMark(dc, box, node);
    }
    AddHitRect(box.Normalized(), node);
    return 1;
}

void RVista::AddHitRect(const MapRect& rect, tre* node) {
    // Not lost: the constructor puts the record in the list, and ClearHitRects() deletes it from
    // there.
    auto* record = new CHitRect(&m_pHitList);
    record->m_rect = rect;
    record->m_pNode = node;
}

// Pointers from HitAt() do not outlive this call, and each paint makes it.
void RVista::ClearHitRects() {
    while (m_pHitList)
        delete m_pHitList; // each record takes itself out of the list
    m_pHitList = nullptr;
}

// One row more than the map has.
int RVista::ScrollMaximum() const {
    return (m_nRows + 1) * RowPitch();
}

int RVista::UpdateScrollBar() {
    // The classic bar's maximum includes the page; Qt's excludes it.
    QScrollBar* bar = verticalScrollBar();
    int page = height();
    bar->setPageStep(page);
    bar->setSingleStep(theApp().m_nLineHeight);
    // With 20 rows, a pitch of 19 and a height of 300, the maximum is 21 * 19 = 399 and the range
    // 0 to 100. A map shorter than the page gives 0 to 0.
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
    // Qt takes over the slider position after this signal, so the place chosen by Scroll() has to
    // be put there, or Qt's own step would win.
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
        next = pos < maxPos - lh ? pos + lh : maxPos;
        break;
    case SB_PAGEUP:
        // A page is five lines here, whatever the height of the window. With a line of 16,
        // position 100 goes to 20, and position 70 to 0.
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

// The first record in the list that holds the point wins, so the middle box goes before a column
// box that it overlaps. A point outside all boxes changes nothing.
void RVista::SelectAt(QPoint point) {
    CHitRect* hit = m_pHitList;
    while (hit && !hit->m_rect.Contains(point.x(), point.y()))
        hit = hit->m_pNext;
    if (!hit)
        return;
    CMainFrame* frame = theApp().m_pFrame;
    frame->m_pSelNode = hit->m_pNode;
    frame->m_pTreeView->SelectNodeItem(hit->m_pNode);
    viewport()->update();
}

// Null for a negative index and for one past the end, so callers can pass m_nFocusBox as it is,
// even after the map got smaller.
CHitRect* RVista::HitAt(int index) const {
    CHitRect* hit = index >= 0 ? m_pHitList : nullptr;
    for (int i = 0; hit && i < index; ++i)
        hit = hit->m_pNext;
    return hit;
}

tre* RVista::FocusedNode() const {
    CHitRect* hit = HitAt(m_nFocusBox);
    return hit ? hit->m_pNode : nullptr;
}

QString RVista::BoxTip(const tre* node) {
    QString tip = RisVista::PathText(node);
    if (const TreeMarks::Marked* mark = MarkOf(node))
        tip += "\n" + mark->why;
    return tip;
}

bool RVista::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QAbstractScrollArea::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    CHitRect* hit = m_pHitList;
    while (hit && !hit->m_rect.Contains(help->pos().x(), help->pos().y()))
        hit = hit->m_pNext;
    if (hit && hit->m_pNode) {
        const MapRect& r = hit->m_rect;
        // The rectangle tells Qt to hide the tip once the mouse leaves this box.
        QToolTip::showText(help->globalPos(), BoxTip(hit->m_pNode), viewport(),
                           QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
    } else {
        QToolTip::hideText();
        event->ignore();
    }
    return true;
}

void RVista::MoveFocus(int step) {
    int count = 0;
    for (CHitRect* r = m_pHitList; r; r = r->m_pNext)
        ++count;
    if (count == 0)
        return;
    // Stops at both ends instead of going round: of 5 boxes, +1 from index 4 stays at 4.
    m_nFocusBox = std::clamp(m_nFocusBox + step, 0, count - 1);
    // The columns scroll so that the focused box is in view; the middle box always is.
    const MapRect& r = HitAt(m_nFocusBox)->m_rect;
    const int height = viewport()->height();
    if (m_nFocusBox > 0 && (r.top < 0 || r.bottom > height)) {
        // Scrolls just as far as needed: at position 40 in a height of 300, a box with its bottom
        // at 328 gives 68, and one with its top at -12 gives 28.
        m_nScrollPos = std::max(0, m_nScrollPos + (r.top < 0 ? r.top : r.bottom - height));
        verticalScrollBar()->setValue(m_nScrollPos);
    }
    viewport()->update();
}

// The arrow keys return without the base class, which would scroll the area as well.
void RVista::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        MoveFocus(-1);
        return;
    case Qt::Key_Down:
    case Qt::Key_Right:
        MoveFocus(+1);
        return;
    case Qt::Key_Home:
        MoveFocus(-m_nFocusBox);
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Ctrl+Tab leaves the map at once, past its boxes.
        if (event->modifiers() & Qt::ControlModifier) {
            // Calls the base class by name, since the override below would go to the next box. Qt
            // handles Tab without Ctrl before it comes to this method.
            QAbstractScrollArea::focusNextPrevChild(event->key() == Qt::Key_Tab &&
                                                    !(event->modifiers() & Qt::ShiftModifier));
            return;
        }
        QAbstractScrollArea::keyPressEvent(event);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (CHitRect* hit = HitAt(m_nFocusBox)) {
            // The rectangle is used up before the selection changes, as the record lives only
            // until the next paint.
            const MapRect& r = hit->m_rect;
            SelectAt(QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
            m_nFocusBox = 0; // on the middle box, the node followed
        }
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

// Tab walks through the boxes first. Past the last one, or back from the middle box, the base
// class moves the focus to another widget.
bool RVista::focusNextPrevChild(bool next) {
    if (hasFocus() && m_pHitList) {
        CHitRect* focused = HitAt(m_nFocusBox);
        if (next ? (focused && focused->m_pNext) : m_nFocusBox > 0) {
            MoveFocus(next ? 1 : -1);
            return true;
        }
    }
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void RVista::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    if (event->reason() == Qt::BacktabFocusReason) {
        // Coming in backwards starts at the end: the huge step is cut to the last index. With an
        // empty list MoveFocus() returns at once and the index stays 0.
        m_nFocusBox = 0;
        MoveFocus(1 << 20); // the last box
    } else if (m_nFocusBox < 0) {
        m_nFocusBox = 0;
    }
    viewport()->update();
}

void RVista::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // Takes away the dotted frame, which is drawn only while the map has the focus.
    viewport()->update();
}
