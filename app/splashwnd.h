#pragma once

// The cover picture with the owner line, shown over the main window for five seconds. It
// goes below a dialog that opens meanwhile, and Escape or a click closes it at once.

#include <QPixmap>
#include <QWidget>

class CSplashWnd : public QWidget {
    Q_OBJECT
public:
    CSplashWnd();

    static constexpr int kWidth = 434;
    static constexpr int kHeight = 457;
    static constexpr int kShowMs = 5000;
    // Top-left corner that centres the picture on an area of the given size.
    static QPoint Placement(const QRect& available);

    QPixmap m_pCover;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Escape closes it from any window; a dialog shown puts it below.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void GoBelow();
};

// The one-line owner text of the splash window and the about box.
const char* OwnerLine();
