#include "sample2.h"

#include "Fonts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>
#include <cmath>

TfmPreview::TfmPreview(const QImage& page, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("fmPreview"));
    setWindowTitle(QCoreApplication::translate("TPreviewForm", "Просмотр страницы"));
    setFont(platform::NamedFont(QStringLiteral("MS Sans Serif"), 8));
    move(225, 128);
    resize(688, 453); // the client area of a 696 × 480 window
    setAttribute(Qt::WA_DeleteOnClose, false);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setScaledContents(true);
    // The client's width, and the height that keeps the page's proportions; when that is too
    // tall, the client's height and the width that goes with it.
    int width = this->width();
    int height = static_cast<int>(std::lround(double(width) / page.width() * page.height()));
    if (height > this->height()) {
        height = this->height();
        width = static_cast<int>(std::lround(double(height) / page.height() * page.width()));
    }
    Image1->setGeometry(0, 0, width, height);
    Image1->setPixmap(QPixmap::fromImage(page));
}
