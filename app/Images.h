// The shell's images, drawn by us as SVG in app/icons/ and compiled into the binary
// (resources under :/icons/): icon 128 (the application), icon 129 (the document)
// and the nine tool bar images. The main frame, the About box's host and the tests
// take them from here.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

// The size of every tool bar image.
inline constexpr QSize kToolBarImageSize{34, 29};

// Renders the SVG resource `name` (":/icons/<name>.svg") at `size` device-independent
// pixels for `devicePixelRatio`; a null pixmap when the resource is missing.
QPixmap RenderImage(const QString& name, QSize size, qreal devicePixelRatio = 1.0);

// Icon 128 at 32x32 and 16x16.
QIcon ApplicationIcon();
// Icon 129 at 32x32 and 16x16.
QIcon DocumentIcon();
// Icon `iconId` (128 or 129) for the dialog host's icon controls; null for others.
QIcon ShellIcon(int iconId);
// The tool bar image of command `id` (34x29); a null icon for a command without one.
QIcon ToolBarIcon(int id);
