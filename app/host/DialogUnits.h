// Dialog units to pixels, as the dialog manager of the desktop the templates were
// drawn for converts them: the base units are the font's average width of the 52
// letters A..Z a..z and its height; one horizontal unit is a quarter of the first,
// one vertical unit an eighth of the second. The Qt dialog host lays out every
// template with it; the shell sizes its form view with it.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

// The font's base units (average character width, height) in pixels.
QSize DialogBaseUnits(const QFont& font);

QSize DialogUnitsToPixels(const QFont& font, QSize dlu);
QRect DialogUnitsToPixels(const QFont& font, QRect dlu);

// The font a template names, as this desktop can show it: the face when it is
// installed, else the application's own font family, at the template's point size.
QFont DialogFontFor(const char* face, int pointSize);
