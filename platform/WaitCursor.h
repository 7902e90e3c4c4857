#pragma once

// The hourglass pointer for as long as the object lives.

#include <QGuiApplication>

namespace platform {

class WaitCursor {
public:
    WaitCursor() {
        if (QGuiApplication::instance() != nullptr)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    ~WaitCursor() {
        if (QGuiApplication::instance() != nullptr)
            QGuiApplication::restoreOverrideCursor();
    }
};

} // namespace platform
