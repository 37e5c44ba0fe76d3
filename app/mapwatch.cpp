#include "app/mapwatch.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

constexpr int kCheckMs = 1000;

} // namespace

MapWatch::MapWatch(QWidget* window)
    : QObject(window), m_pWindow(window), m_pTimer(new QTimer(this)) {
    m_pTimer->setInterval(kCheckMs);
    connect(m_pTimer, &QTimer::timeout, this, &MapWatch::Check);
    window->installEventFilter(this);
    if (window->isVisible())
        m_pTimer->start();
}

bool MapWatch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pWindow && event->type() == QEvent::Show) {
        m_bSeen = false;
        m_pTimer->start();
    } else if (watched == m_pWindow && event->type() == QEvent::Paint && !m_bSeen) {
        m_bSeen = true; // painted: the window system showed it
        m_pTimer->stop();
    }
    return false;
}

bool MapWatch::Check() {
    QWindow* window = m_pWindow->windowHandle();
    if (m_bSeen || !m_pWindow->isVisible() || !window || window->isExposed() ||
        (window->windowStates() & Qt::WindowMinimized))
        return false;
    // Leaving the minimized state is what asks the window system to map a window again;
    // the widget stays shown throughout, so a dialog's modal loop goes on.
    window->setWindowStates(Qt::WindowMinimized);
    window->setWindowStates(Qt::WindowNoState);
    return true;
}
