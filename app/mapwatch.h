#pragma once
// A window that the window manager never put on the screen is shown again. A window manager
// that ends or restarts while a window asks to be mapped loses that request: a dialog then runs
// its modal loop unseen, holding every other window, and the program looks hung or gone. Until
// the window has been painted once after it was shown, a check each second maps it again when
// it is neither on the screen nor minimized. A window seen once and later off the screen (on
// another desktop) is the window manager's choice, and is left alone.

#include <QObject>

class QTimer;
class QWidget;

class MapWatch : public QObject {
    Q_OBJECT
public:
    explicit MapWatch(QWidget* window);

    // Maps the window again if it was shown, never reached the screen, and is not minimized;
    // true when it did.
    bool Check();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_pWindow;
    QTimer* m_pTimer;
    bool m_bSeen = false;
};
