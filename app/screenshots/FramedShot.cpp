/*
 * Paints a caption bar and a one-pixel dark border around a window's grabbed client pixels.
 */
#include "app/screenshots/FramedShot.h"

#include <QDialog>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

QImage FramedShot(QWidget& window) {
    const QPixmap client = window.grab();
    QFont font = window.font();
    font.setBold(true);
    // The bar height is the bold font's height plus 8 px of padding.
    const int bar = QFontMetrics(font).height() + 8;
    // The border is one pixel wide on the left, right and bottom: a 400×300 client with a 20 px
    // bar gives a 402×321 image.
    QImage image(client.width() + 2, client.height() + bar + 1, QImage::Format_RGB32);
    const QPalette palette = window.palette();
    image.fill(palette.color(QPalette::Dark));
    QPainter painter(&image);
    painter.fillRect(1, 0, client.width(), bar, palette.color(QPalette::Highlight));
    int left = 8;
    // Only non-dialog windows get the 16 px icon, centred vertically, and the title then starts 22
    // px further right.
    if (!window.windowIcon().isNull() && !qobject_cast<QDialog*>(&window)) {
        painter.drawPixmap(left, (bar - 16) / 2, window.windowIcon().pixmap(16, 16));
        left += 22;
    }
    painter.setFont(font);
    painter.setPen(palette.color(QPalette::HighlightedText));
    painter.drawText(QRect(left, 0, client.width() - left, bar), Qt::AlignVCenter | Qt::AlignLeft,
                     window.windowTitle());
    QString boxes;
    if (window.windowFlags() & Qt::WindowMinimizeButtonHint)
        boxes += QStringLiteral("\u2013   ");
    if (window.windowFlags() & Qt::WindowCloseButtonHint)
        boxes += QStringLiteral("\u2715");
    // The boxes are right-aligned and end 8 px before the right edge.
    painter.drawText(QRect(1, 0, client.width() - 8, bar), Qt::AlignVCenter | Qt::AlignRight,
                     boxes);
    painter.drawPixmap(1, bar, client);
    return image;
}
