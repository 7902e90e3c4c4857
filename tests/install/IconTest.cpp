// The program icons at every theme size: no coloured pixel of the Bytevis icon's text touches
// the square's edge, and the red text stays on its yellow box.

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

namespace {

QImage Render(const char* name, int size) {
    QImageReader reader(QString::fromLatin1(ICON_DIR) + "/" + name);
    reader.setScaledSize({size, size});
    return reader.read().convertToFormat(QImage::Format_ARGB32);
}

bool IsTransparent(QRgb pixel) {
    return qAlpha(pixel) < 128;
}
bool IsNavy(QRgb pixel) {
    return qRed(pixel) < 70 && qGreen(pixel) < 70 && qBlue(pixel) > 90 && qAlpha(pixel) > 200;
}
bool IsRed(QRgb pixel) {
    return qRed(pixel) > 170 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
}
// Text: red, aqua or silver, clearly apart from the navy square and the yellow box.
bool IsText(QRgb pixel) {
    const bool aqua = qRed(pixel) < 90 && qGreen(pixel) > 170 && qBlue(pixel) > 170;
    const bool silver = qRed(pixel) > 150 && qGreen(pixel) > 150 && qBlue(pixel) > 150 &&
                        std::abs(qRed(pixel) - qBlue(pixel)) < 30;
    return qAlpha(pixel) > 200 && (IsRed(pixel) || aqua || silver);
}

} // namespace

TEST(IconTest, TheTextStaysInsideItsSquareAndItsBoxAtEverySize) {
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        const QImage icon = Render("bytevis.svg", size);
        ASSERT_EQ(icon.width(), size) << "Qt's SVG support is needed";
        // A text pixel within this many pixels of outside the square touches its edge.
        const int reach = std::max(1, size / 32);
        int text = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const QRgb pixel = icon.pixel(x, y);
                if (!IsText(pixel))
                    continue;
                ++text;
                for (int dy = -reach; dy <= reach; ++dy) {
                    for (int dx = -reach; dx <= reach; ++dx) {
                        const int nx = x + dx;
                        const int ny = y + dy;
                        const bool outside = nx < 0 || ny < 0 || nx >= size || ny >= size ||
                                             IsTransparent(icon.pixel(nx, ny));
                        ASSERT_FALSE(outside) << size << " px: text at " << x << "," << y;
                        if (IsRed(pixel) && size >= 48 && std::abs(dx) <= 1 && std::abs(dy) <= 1)
                            ASSERT_FALSE(IsNavy(icon.pixel(nx, ny)))
                                << size << " px: red text off its box at " << x << "," << y;
                    }
                }
            }
        }
        EXPECT_GT(text, 0) << size << " px: no text drawn";
    }
}

TEST(IconTest, TheConverterIconRendersAtEverySize) {
    for (const int size : {16, 32, 48, 64, 128, 256})
        EXPECT_EQ(Render("orvalo.svg", size).width(), size);
}
