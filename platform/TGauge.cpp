/*
 * Keeps one clamped progress value and paints everything from it. SetProgress stores the value and
 * schedules a repaint, and paintEvent then works out the bar width and text afresh, so no drawing
 * state can go stale. Painting runs from back to front: white field, bar, text, frame.
 */
#include "TGauge.h"

#include <QPainter>
#include <QStyleOptionFrame>
#include <algorithm>

namespace platform {

TGauge::TGauge(QWidget* parent)
    : QWidget(parent) {
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
}

void TGauge::SetProgress(int value) {
    value = std::clamp(value, MinValue(), MaxValue());
    if (value == progress_)
        return;
    progress_ = value;
    update();
}

QString TGauge::PercentText() const {
    return QString::number(progress_) + QLatin1String("%");
}

QSize TGauge::sizeHint() const {
    return {120, fontMetrics().height() + 8};
}

void TGauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect frame = rect();
    painter.fillRect(frame, Qt::white);
    const QRect inner = frame.adjusted(2, 2, -2, -2);
    const int span = MaxValue() - MinValue();
    // Multiplying before dividing keeps the integer result exact to the pixel: an inner width of
    // 116 at 50 gives 116 * 50 / 100 = 58.
    const int filled = span > 0 ? inner.width() * (progress_ - MinValue()) / span : 0;
    const QRect bar(inner.left(), inner.top(), filled, inner.height());
    painter.fillRect(bar, QColor(0, 0, 255));

    // The text is black over white and white over the bar.
    const QString text = PercentText();
    painter.setPen(Qt::black);
    painter.drawText(inner, Qt::AlignCenter, text);
    // The same text is drawn again in the same place, clipped to the bar, so a digit crossing the
    // bar's edge changes colour there. The restore lifts the clip before the frame is drawn.
    painter.save();
    painter.setClipRect(bar);
    painter.setPen(Qt::white);
    painter.drawText(inner, Qt::AlignCenter, text);
    painter.restore();

    QStyleOptionFrame option;
    option.initFrom(this);
    option.rect = frame;
    option.lineWidth = 1;
    option.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_Frame, &option, &painter, this);
}

} // namespace platform
