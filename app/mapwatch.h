#pragma once
// A dialog that the window manager never put on the screen is shown again. A window manager
// that ends or restarts while a dialog asks to be mapped loses that request: the dialog runs
// its modal loop unseen, holding every other window, and the program looks hung. While the
// dialog is up, a check each second maps it again when it is neither on the screen nor
// minimized.

#include <QObject>

class QTimer;
class QWidget;

class MapWatch : public QObject {
    Q_OBJECT
public:
    explicit MapWatch(QWidget* dialog);

    // Maps the dialog again if it should be on the screen and is not; true when it did.
    bool Check();

private:
    QWidget* m_pDialog;
    QTimer* m_pTimer;
};
