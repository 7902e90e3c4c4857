#pragma once

// The font of the docks beside the grid: the system's, as menus have it. The window's large bold
// font would make a dock wider than the grid.

#include <QApplication>
#include <QFont>
#include <QWidget>

inline void UseSystemFont(QWidget& dock) {
    QFont plain = QApplication::font();
    // Each set explicitly, so that nothing of the window's font comes through.
    plain.setBold(false);
    plain.setPointSizeF(plain.pointSizeF());
    plain.setFamily(plain.family());
    dock.setFont(plain);
}
