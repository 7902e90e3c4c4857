/*
 * Wraps Qt's event delivery in a catch, so an exception derived from std::exception is reported
 * and not passed to the event loop.
 */
#include "GuardedApplication.h"

#include <cstdio>
#include <exception>

namespace platform {

GuardedApplication::GuardedApplication(int& argc, char** argv)
    : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        const QString message = QString::fromLocal8Bit(error.what());
        if (reporter_)
            reporter_(message);
        else
            std::fprintf(stderr, "%s\n", error.what());
    }
    // The event counts as not handled.
    return false;
}

} // namespace platform
