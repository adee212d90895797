/*
 * Shows the framework's message boxes as modal QMessageBoxes and maps the clicked button back to
 * IDOK or IDCANCEL.
 */
#include "app/host/QtPrompter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <utility>

int QtPrompter::Show(const std::string& text, unsigned type) {
    // Takes the details left by SetDetails and clears them, so they apply to this box only.
    return ShowDetailed(text, type, std::exchange(m_details, {}));
}

int QtPrompter::ShowDetailed(const std::string& text, unsigned type, const std::string& details) {
    // Clearing here too keeps details set earlier from reaching a later box that already has its
    // own.
    m_details.clear();
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent)
        parent = m_mainWindow;
    QMessageBox box(parent);
    box.setWindowTitle(QString::fromUtf8(kAppCaption));
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(text));
    switch (type & MB_ICONMASK) {
    case MB_ICONSTOP:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default: // MB_ICONEXCLAMATION, and the framework's icon for a type that names none
        box.setIcon(QMessageBox::Warning);
        break;
    }
    // Only MB_OKCANCEL adds Cancel; every other type shows OK alone.
    const bool question = (type & MB_TYPEMASK) == MB_OKCANCEL;
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    box.setDefaultButton(ok);
    if (question)
        box.setEscapeButton(box.addButton(QMessageBox::Cancel));
    else
        box.setEscapeButton(ok);
    for (QAbstractButton* button : box.buttons())
        button->setIcon(QIcon()); // plain OK and Cancel, as the framework draws them
    if (!details.empty())
        box.setDetailedText(QString::fromStdString(details));
    box.exec();
    // With Cancel present, anything but OK (Cancel, Esc or close) gives IDCANCEL; a box with only
    // OK always gives IDOK.
    return box.clickedButton() == ok ? IDOK : (question ? IDCANCEL : IDOK);
}
