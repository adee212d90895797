/*
 * Gives the form widget a fixed size, computed from its dialog-unit size in the form font, and
 * paints it as one flat colour.
 */
#include "app/FormView.h"

#include <QPaintEvent>
#include <QPainter>

#include "app/AboutDlg.h"
#include "app/host/DialogUnits.h"

QFont FormFont() {
    return DialogFontFor(kShellDialogFont.face, kShellDialogFont.pointSize);
}

FormView::FormView(QWidget* parent) : QWidget(parent) {
    // Each paint fills the whole update rect, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(DialogUnitsToPixels(FormFont(), kFormDialogUnits));
}

void FormView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), kFormColor);
}
