/*
 * Builds a font by family name, looking first among the installed families, then for a listed
 * twin, then, for fixed-width names, at the system's fixed font. A name that none of these covers
 * is returned as asked, leaving Qt to pick a substitute.
 */
#include "Fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace platform {

namespace {

struct Twin {
    const char* family;
    const char* twin;
    bool fixed;
};

constexpr Twin Twins[] = {
    {"Courier", "Liberation Mono", true},         {"Courier New", "Liberation Mono", true},
    {"Courier New Cyr", "Liberation Mono", true}, {"Arial", "Liberation Sans", false},
    {"MS Sans Serif", "Liberation Sans", false},  {"Times New Roman", "Liberation Serif", false},
};

} // namespace

QFont NamedFont(const QString& family, int pointSize) {
    const QStringList installed = QFontDatabase::families();
    QFont font(family, pointSize);
    if (installed.contains(family, Qt::CaseInsensitive))
        return font;
    for (const Twin& twin : Twins) {
        if (family.compare(QLatin1String(twin.family), Qt::CaseInsensitive) != 0)
            continue;
        if (installed.contains(QLatin1String(twin.twin), Qt::CaseInsensitive)) {
            font.setFamily(QLatin1String(twin.twin));
        } else if (twin.fixed) {
            // The system font brings its own size, so the asked one is set again.
            font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            font.setPointSize(pointSize);
        }
        break;
    }
    return font;
}

} // namespace platform
