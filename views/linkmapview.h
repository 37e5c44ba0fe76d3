#pragma once

// The link map of one file: the file in the middle, the pages that refer to it on the left,
// what it refers to on the right; every box clickable.

#include "views/hitrect.h"

#include <QAbstractScrollArea>
#include <QPixmap>
#include <QPoint>

class QPainter;
class tre;

class RVista : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit RVista(QWidget* parent = nullptr);
    ~RVista() override;

    virtual void SelectAt(QPoint point);
    virtual void DrawView();
    void DrawNodeMap(QPainter& dc);
    int DrawColumns(QPainter& dc, int nLinks, int nReferrers, tre** apReferrers);
    int DrawReferrerBox(QPainter& dc, tre* node, int x, int y);
    int DrawLinkBox(QPainter& dc, tre* node, int x, int y);
    void AddHitRect(const MapRect& rect, tre* node);
    void ClearHitRects();
    int UpdateScrollBar();
    // The distance of two rows: the line height, or more when the font's boxes are taller.
    int RowPitch() const;
    // The box that has the keyboard's focus (its place in the hit list), or -1.
    int m_nFocusBox = -1;
    // The node of the focused box, or null.
    tre* FocusedNode() const;
    // The text of a box's tooltip: the full path, and what a check found there.
    static QString BoxTip(const tre* node);
    // Applies one scroll request (the classic scroll-bar codes 0 to 8).
    void Scroll(int request, int thumb = 0);

    CHitRect* m_pHitList = nullptr;
    tre* m_pCurNode = nullptr;
    int m_nRows = 0;
    int m_nScrollPos = 0;
    MapRect m_rcClient;
    QPoint m_ptRClick;
    QPixmap m_pBackground;

    static constexpr int kMaxReferrers = 100;
    // How many pages refer to the drawn node beyond the referrers shown; 0 when none.
    int m_nMoreReferrers = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Tab moves from box to box, and on past the last one to the next control; Ctrl+Tab
    // leaves at once.
    bool focusNextPrevChild(bool next) override;
    // Tab brings the focus to the first box, Shift+Tab to the last.
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int ScrollMaximum() const;
    // The widest a box's label may be drawn, so that no two boxes overlap.
    int m_nMiddleWidth = 0;
    int m_nSideWidth = 0;
    void FitWidths(const QFontMetrics& fm, const QString& middle);
    QString Fitted(const QFontMetrics& fm, const QString& label, int width) const;
    void DrawMark(QPainter& dc, const MapRect& box, const tre* node);
    void MoveFocus(int step);
    CHitRect* HitAt(int index) const;
    void OnScrollAction(int action);
    // The first link of the drawn node's file; set while a map is drawn.
    tre* m_pLinksOf = nullptr;
};

// Scroll request codes, as the map's scroll table uses them.
enum ScrollRequest {
    SB_LINEUP = 0,
    SB_LINEDOWN = 1,
    SB_PAGEUP = 2,
    SB_PAGEDOWN = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_TOP = 6,
    SB_BOTTOM = 7,
    SB_ENDSCROLL = 8,
};
