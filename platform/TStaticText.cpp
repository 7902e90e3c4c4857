/*
 * Emits Click when the left button is released inside the label, so dragging out before release
 * cancels it; QLabel still gets the event.
 */
#include "TStaticText.h"

#include <QMouseEvent>

namespace platform {

TStaticText::TStaticText(const QString& text, QWidget* parent)
    : QLabel(text, parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
}

void TStaticText::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Click();
    QLabel::mouseReleaseEvent(event);
}

} // namespace platform
