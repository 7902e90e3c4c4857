// Renders an SVG icon to a PNG of a given size, for the icon theme's fixed sizes:
//   icon_render SVG SIZE PNG

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: icon_render SVG SIZE PNG\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    const int size = std::atoi(argv[2]);
    const QPixmap pixmap = QIcon(QString::fromLocal8Bit(argv[1])).pixmap(size, size);
    if (pixmap.isNull() || pixmap.width() != size) {
        std::fprintf(stderr, "icon_render: cannot render %s (is Qt's SVG support installed?)\n",
                     argv[1]);
        return 1;
    }
    return pixmap.save(QString::fromLocal8Bit(argv[3]), "PNG") ? 0 : 1;
}
