#pragma once

// Fonts named as the programs have always named them. Where a named font is missing, its metric
// twin stands in (Liberation Mono for Courier and Courier New, Liberation Sans for Arial), and
// for a fixed font the system's fixed font after that.

#include <QFont>

namespace platform {

[[nodiscard]] QFont NamedFont(const QString& family, int pointSize);

} // namespace platform
