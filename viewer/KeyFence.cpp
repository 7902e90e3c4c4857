/*
 * Filters key events for the whole application. While raised it lets keys through but records
 * those held down; after Lower it drops their events up to and including the release. Escape is
 * also dropped for a short time after Lower, measured by the clock given to the constructor.
 */
#include "KeyFence.h"

#include <QCoreApplication>
#include <QKeyEvent>

KeyFence::KeyFence(Clock clock)
    : clock_(std::move(clock)) {
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

KeyFence::~KeyFence() {
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

void KeyFence::Raise() {
    raised_ = true;
}

void KeyFence::Lower() {
    raised_ = false;
    lowered_ = clock_();
    everLowered_ = true;
}

bool KeyFence::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<const QKeyEvent*>(event);
    const bool letGo = type == QEvent::KeyRelease && !key->isAutoRepeat();
    if (raised_) {
        // The progress window takes the key; it is remembered until let go.
        if (type == QEvent::KeyPress && !key->isAutoRepeat())
            held_.insert(key->key());
        else if (letGo)
            held_.erase(key->key());
        return false;
    }
    bool drop = false;
    if (held_.contains(key->key())) {
        if (letGo)
            held_.erase(key->key());
        drop = true;
    } else if (key->key() == Qt::Key_Escape && type != QEvent::KeyRelease && everLowered_) {
        // An Esc 300 ms after Lower is dropped, one at 500 ms passes. Its release is not dropped
        // by this rule.
        drop = clock_() - lowered_ < EscapeGrace;
    }
    if (drop && type == QEvent::ShortcutOverride)
        event->accept(); // no shortcut either: the key press that follows is dropped here
    return drop;
}
