#pragma once

// Dialog geometry in dialog units: the layouts are given in the units of an 8-point dialog
// font, and these turn them into pixels.

#include <QRect>

// A rectangle in dialog units, in pixels: a unit is 3/2 pixel across and 13/8 pixel down.
inline QRect Units(int x, int y, int w, int h) {
    return QRect(x * 3 / 2, y * 13 / 8, w * 3 / 2, h * 13 / 8);
}

// Gives `widget` its place and hands it back, so a control is made and placed in one line.
template <typename W> W* Place(W* widget, const QRect& r) {
    widget->setGeometry(r);
    return widget;
}
