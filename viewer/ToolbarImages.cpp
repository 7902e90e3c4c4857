/*
 * Paints the toolbar pictures with QPainter on transparent 16 by 16 pixmaps and packs two
 * renderings of a picture into one QIcon. Shape and colour are kept apart: the drawing helpers
 * take a Palette, so the normal and the disabled look share the same geometry. MakeToolbarIcon
 * calls Render once for each palette, Render prepares the pixmap and painter, and Draw picks the
 * shapes. Nothing is cached, so a second call paints again.
 */
#include "ToolbarImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// The colours of one look: the normal one, or the grey one of a disabled button.
struct Palette {
    QColor ink;
    QColor paper;
    QColor accent;
    QColor metal;
};

const Palette Normal{QColor(0, 0, 0), QColor(255, 255, 255), QColor(0, 0, 128),
                     QColor(128, 128, 0)};
const Palette Greyed{QColor(128, 128, 128), QColor(224, 224, 224), QColor(160, 160, 160),
                     QColor(176, 176, 176)};

// A broad arrow to the right, or mirrored to the left.
void Arrow(QPainter& p, const Palette& c, bool forward) {
    // The saved state is restored at the end, so the mirroring, pen and brush do not reach
    // whatever is drawn next.
    p.save();
    // Mirrors with x' = 16 - x and y unchanged, so the tip at (14, 8) lands at (2, 8).
    if (!forward)
        p.setTransform(QTransform(-1, 0, 0, 1, 16, 0));
    p.setPen(QPen(c.ink, 1));
    p.setBrush(c.accent);
    p.drawPolygon(QPolygonF({{2, 6}, {8, 6}, {8, 2}, {14, 8}, {8, 14}, {8, 10}, {2, 10}}));
    p.restore();
}

void Lens(QPainter& p, const Palette& c) {
    p.setPen(QPen(c.ink, 1.5));
    p.setBrush(c.paper);
    p.drawEllipse(QRectF(1.5, 1.5, 8, 8));
    p.setPen(QPen(c.metal, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9, 9), QPointF(13.5, 13.5));
}

// A curved arrow turning back to the left, as Undo shows it.
void TurnArrow(QPainter& p, const Palette& c) {
    QPainterPath curve;
    curve.moveTo(4, 6);
    curve.cubicTo(8, 2, 15, 4, 13, 11);
    p.setPen(QPen(c.accent, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(curve);
    p.setPen(Qt::NoPen);
    p.setBrush(c.accent);
    p.drawPolygon(QPolygonF({{1, 3}, {7, 3}, {3, 9}}));
}

void Draw(QPainter& p, ToolbarImage image, const Palette& c) {
    switch (image) {
    case ToolbarImage::Open:
        p.setPen(c.ink);
        p.setBrush(c.metal);
        // Corners at half pixels centre a one pixel outline on whole pixels, which keeps straight
        // edges sharp under antialiasing.
        p.drawRect(QRectF(1.5, 4.5, 11, 9));
        p.setBrush(c.paper);
        p.drawPolygon(QPolygonF({{3.5, 7.5}, {15.5, 7.5}, {12.5, 13.5}, {1.5, 13.5}}));
        p.drawLine(QPointF(9, 1.5), QPointF(13, 1.5));
        p.drawLine(QPointF(13, 1.5), QPointF(14.5, 4.5));
        break;
    case ToolbarImage::Save:
        p.setPen(c.ink);
        p.setBrush(c.accent);
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(c.paper);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(c.metal);
        p.drawRect(QRectF(4.5, 9.5, 7, 5));
        break;
    case ToolbarImage::Print:
        p.setPen(c.ink);
        p.setBrush(c.paper);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(c.metal);
        p.drawRect(QRectF(1.5, 6.5, 13, 6));
        p.setBrush(c.paper);
        p.drawRect(QRectF(4.5, 10.5, 7, 4));
        break;
    case ToolbarImage::Find:
        Lens(p, c);
        break;
    case ToolbarImage::FindNext:
        Lens(p, c);
        // Lens leaves its 3 pixel pen set, which would otherwise outline this small triangle.
        p.setPen(Qt::NoPen);
        p.setBrush(c.accent);
        p.drawPolygon(QPolygonF({{11, 1}, {15, 4}, {11, 7}}));
        break;
    case ToolbarImage::Undo:
        TurnArrow(p, c);
        break;
    case ToolbarImage::Redo: // the undo arrow, mirrored
        // The scale acts on a point before the translation: x is negated, then moved right by 16,
        // so x = 1 becomes 15.
        p.translate(16, 0);
        p.scale(-1, 1);
        TurnArrow(p, c);
        break;
    case ToolbarImage::StepBack:
        Arrow(p, c, false);
        break;
    case ToolbarImage::StepForward:
        Arrow(p, c, true);
        break;
    }
}

QPixmap Render(ToolbarImage image, const Palette& palette) {
    QPixmap pixmap(16, 16);
    // A new QPixmap has undefined pixels, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    Draw(painter, image, palette);
    return pixmap;
}

} // namespace

QIcon MakeToolbarIcon(ToolbarImage image) {
    QIcon icon;
    icon.addPixmap(Render(image, Normal), QIcon::Normal);
    icon.addPixmap(Render(image, Greyed), QIcon::Disabled);
    return icon;
}
