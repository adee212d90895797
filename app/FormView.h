// The view's window (form 101): a dark-blue area of exactly 260x91 dialog units of
// the form's 9-point font, with no controls. The main frame is fitted around it, so
// its size never changes. The commands and the state behind it live in the core's
// CVennixView; this widget only paints.
#pragma once

#include <QColor>
#include <QFont>
#include <QSize>
#include <QWidget>

// The form's background, RGB(0, 64, 128).
inline constexpr QColor kFormColor{0, 64, 128};
// The size of form 101 in dialog units.
inline constexpr QSize kFormDialogUnits{260, 91};

// The form's font: the About box's 9-point font, as this desktop can show it.
QFont FormFont();

class FormView : public QWidget {
    Q_OBJECT
  public:
    explicit FormView(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};
