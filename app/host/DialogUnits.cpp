/*
 * Converts template dialog units to pixels using a font's base units, and picks the font that a
 * template names.
 */
#include "app/host/DialogUnits.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <cmath>

namespace {
// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c) {
    return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}
} // namespace

QSize DialogBaseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // letters/26 is twice the average letter width, and (x+1)/2 rounds it half up: 364 px gives
    // 14, so 7, while 390 px gives 15, so 8.
    return {(letters / 26 + 1) / 2, metrics.height()};
}

QSize DialogUnitsToPixels(const QFont& font, QSize dlu) {
    const QSize base = DialogBaseUnits(font);
    // With a base of 7×16 px, 100×50 DLU becomes 100·7/4 = 175 by 50·16/8 = 100 pixels.
    return {MulDiv(dlu.width(), base.width(), 4), MulDiv(dlu.height(), base.height(), 8)};
}

QRect DialogUnitsToPixels(const QFont& font, QRect dlu) {
    const QSize base = DialogBaseUnits(font);
    return {MulDiv(dlu.x(), base.width(), 4), MulDiv(dlu.y(), base.height(), 8),
            MulDiv(dlu.width(), base.width(), 4), MulDiv(dlu.height(), base.height(), 8)};
}

QFont DialogFontFor(const char* face, int pointSize) {
    QFont font = QApplication::font();
    // A null face counts as empty and keeps the application's family.
    const QString family = QString::fromUtf8(face ? face : "");
    if (!family.isEmpty() && QFontDatabase::hasFamily(family))
        font.setFamily(family);
    // A point size of zero or less keeps the application font's size.
    if (pointSize > 0)
        font.setPointSize(pointSize);
    return font;
}
