#include "app/splashwnd.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#ifndef TAVISK_OWNER_LINE
#define TAVISK_OWNER_LINE "by the tavisk developers"
#endif

const char* OwnerLine() {
    return TAVISK_OWNER_LINE;
}

QPoint CSplashWnd::Placement(const QRect& available) {
    // An area 1920 by 1040 at (0, 0) gives (743, 291), the half pixel dropped.
    return available.topLeft() +
           QPoint((available.width() - kWidth) / 2, (available.height() - kHeight) / 2);
}

CSplashWnd::CSplashWnd()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_DeleteOnClose);
    m_pCover = QPixmap(":/res/COVER.png");
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect available = screen ? screen->availableGeometry() : QRect(0, 0, kWidth, kHeight);
    setGeometry(QRect(Placement(available), QSize(kWidth, kHeight)));
    show();
    repaint();
    QTimer::singleShot(kShowMs, Qt::PreciseTimer, this, &QWidget::close);
    qApp->installEventFilter(this);
}

bool CSplashWnd::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && watched->isWidgetType() &&
        !QApplication::activeModalWidget()) {
        close();
        return true; // the key was for the picture; a dialog's Escape stays the dialog's
    }
    if (event->type() == QEvent::Show && watched != this && qobject_cast<QDialog*>(watched))
        GoBelow();
    return false;
}

void CSplashWnd::GoBelow() {
    if (!(windowFlags() & Qt::WindowStaysOnTopHint))
        return;
    // Changing the flags makes the window anew: it is shown again, then put under the rest.
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    show();
    lower();
}

void CSplashWnd::mousePressEvent(QMouseEvent*) {
    close();
}

void CSplashWnd::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    dc.drawPixmap(0, 0, m_pCover);
    // Drawn twice: a black shadow one pixel right and below, then the line in light blue.
    const int ascent = dc.fontMetrics().ascent();
    dc.setPen(Qt::black);
    // drawText takes the baseline, so adding the ascent makes 416 the top of the text.
    dc.drawText(21, 416 + ascent, OwnerLine());
    dc.setPen(QColor(128, 200, 255));
    dc.drawText(20, 415 + ascent, OwnerLine());
}
