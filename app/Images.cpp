/*
 * Renders the SVG resources under :/icons/ into pixmaps and groups them into icons, drawing each
 * requested size at ratios 1 and 2. The lookups by shell icon id and by command id only choose the
 * resource name. A missing resource gives null pixmaps instead of an error.
 */
#include "app/Images.h"

#include <QPainter>
#include <QSvgRenderer>

#include "platform/Resource.h"

namespace {

// For sizes {32x32, 16x16}, four pixmaps are added: each logical size at 1x and at 2x.
QIcon IconFrom(const QString& name, std::initializer_list<QSize> sizes) {
    QIcon icon;
    for (QSize size : sizes) {
        // Two ratios, so a high-density screen gets sharp edges too.
        for (qreal ratio : {1.0, 2.0})
            icon.addPixmap(RenderImage(name, size, ratio));
    }
    return icon;
}

} // namespace

QPixmap RenderImage(const QString& name, QSize size, qreal devicePixelRatio) {
    QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(name));
    if (!renderer.isValid())
        return {};
    // The backing store is size × ratio device pixels, e.g. 34x29 at 2.0 is 68x58, while the ratio
    // keeps its logical size at 34x29.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // Rendering into the logical rect scales the SVG to fill it, stretching it if the aspect
    // ratios differ.
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

QIcon ApplicationIcon() {
    return IconFrom(QStringLiteral("vennix"), {QSize(32, 32), QSize(16, 16)});
}

QIcon DocumentIcon() {
    return IconFrom(QStringLiteral("document"), {QSize(32, 32), QSize(16, 16)});
}

// Only ids 128 and 129 have images; any other id gives a null icon to the dialog host.
QIcon ShellIcon(int iconId) {
    switch (iconId) {
    case 128:
        return ApplicationIcon();
    case 129:
        return DocumentIcon();
    default:
        return {};
    }
}

QIcon ToolBarIcon(int id) {
    const char* name = nullptr;
    switch (id) {
    case ID_FILE_OPEN:
        name = "open";
        break;
    case ID_PROTECTION:
        name = "protection";
        break;
    case ID_FLASH_NORMAL:
        name = "flash_normal";
        break;
    case ID_FLASH_ERROR:
        name = "flash_error";
        break;
    case ID_PORT_COM1:
        name = "com1";
        break;
    case ID_PORT_COM2:
        name = "com2";
        break;
    case ID_BAUD_9600:
        name = "baud9600";
        break;
    case ID_BAUD_2400:
        name = "baud2400";
        break;
    case ID_BAUD_1200:
        name = "baud1200";
        break;
    default:
        return {};
    }
    // Tool bar icons have one logical size, kToolBarImageSize, drawn at both ratios.
    return IconFrom(QString::fromLatin1(name), {kToolBarImageSize});
}
