// Answers the modal windows a command opens, as a person would: while the command
// runs its nested event loops, a timer looks at QApplication::activeModalWidget()
// and offers it to the script's current step; a step that acts on it (clicks a
// message box button, fills in the file dialog, presses STOP) returns true and the
// next step takes over. Message boxes are answered by a click on their button and
// their texts recorded, so a test compares the whole conversation at the end.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

class ModalScript {
  public:
    using Step = std::function<bool(QWidget& modal)>;

    // `patience`: how long the script waits in all for its steps before it fails
    // and closes whatever modal window is open, so a test never hangs.
    explicit ModalScript(std::chrono::milliseconds patience = std::chrono::seconds(20))
        : m_patience(patience) {
        m_started.start();
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    // Adds a step after the others.
    ModalScript& Then(Step step) {
        m_steps.push_back(std::move(step));
        return *this;
    }

    bool Finished() const { return m_next == m_steps.size(); }
    // The texts of the message boxes answered, in order.
    const std::vector<std::string>& Messages() const { return m_messages; }

    // A step that answers the next message box with a click on `button`.
    Step Answer(QMessageBox::StandardButton button) {
        return [this, button](QWidget& modal) {
            auto* box = qobject_cast<QMessageBox*>(&modal);
            if (!box || !box->isVisible())
                return false;
            m_messages.push_back(box->text().toStdString());
            QAbstractButton* b = box->button(button);
            if (!b) {
                ADD_FAILURE() << "no such button in the box \"" << box->text().toStdString()
                              << "\"";
                b = box->escapeButton();
            }
            QTest::mouseClick(b, Qt::LeftButton);
            return true;
        };
    }

    // A step that waits for the dialog captioned `caption` and hands it to `act`;
    // the step is done when `act` returns true.
    static Step OnDialog(const QString& caption, std::function<bool(QDialog&)> act) {
        return [caption, act = std::move(act)](QWidget& modal) {
            auto* dialog = qobject_cast<QDialog*>(&modal);
            if (!dialog || !dialog->isVisible() || dialog->windowTitle() != caption)
                return false;
            return act(*dialog);
        };
    }

    // Clicks the push button labelled `text` in `dialog`; false when there is none.
    static bool ClickButton(QDialog& dialog, const QString& text) {
        for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
            if (b->text() == text && b->isVisible()) {
                QTest::mouseClick(b, Qt::LeftButton);
                return true;
            }
        }
        return false;
    }

  private:
    void Poll() {
        if (Finished() || m_polling)
            return;
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (m_started.elapsed() > m_patience.count()) {
            // A window no step expected: fail instead of hanging, and close it.
            ADD_FAILURE() << "unanswered modal window \"" << modal->windowTitle().toStdString()
                          << "\" at step " << m_next;
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                box->escapeButton()->click();
            else
                modal->close();
            return;
        }
        m_polling = true; // a click may run a nested loop of its own
        if (m_steps[m_next](*modal))
            ++m_next;
        m_polling = false;
    }

    std::chrono::milliseconds m_patience;
    QElapsedTimer m_started;
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    bool m_polling = false;
    std::vector<std::string> m_messages;
    QTimer m_timer;
};
