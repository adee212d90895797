// A window's picture as a window manager would frame it, for the README's
// screenshots: a bare X server (Xvfb) draws no frames, so the caption bar is drawn
// here. vennix-screenshots uses it; any other screenshot tool can.
#pragma once

#include <QImage>

class QWidget;

// The caption bar (the icon of a main window, the title, the minimise box where the
// window has one, the close box where it has one) above the window's own pixels.
QImage FramedShot(QWidget& window);
