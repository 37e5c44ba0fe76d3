#include "app/mapwatch.h"

#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

constexpr int kCheckMs = 1000;

} // namespace

MapWatch::MapWatch(QWidget* dialog)
    : QObject(dialog), m_pDialog(dialog), m_pTimer(new QTimer(this)) {
    m_pTimer->setInterval(kCheckMs);
    connect(m_pTimer, &QTimer::timeout, this, &MapWatch::Check);
    m_pTimer->start();
}

bool MapWatch::Check() {
    QWindow* window = m_pDialog->windowHandle();
    if (!m_pDialog->isVisible() || !window || window->isExposed() ||
        (window->windowStates() & Qt::WindowMinimized))
        return false;
    // Leaving the minimized state is what asks the window system to map a window again;
    // the widget stays shown throughout, so its modal loop goes on.
    window->setWindowStates(Qt::WindowMinimized);
    window->setWindowStates(Qt::WindowNoState);
    return true;
}
