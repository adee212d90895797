// What the Qt host's tests share: the host and the real prompter installed, and a
// way to act on a modal window (a dialog or a message box) once it is on screen,
// from inside its own event loop, the way a user would.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "app/host/QtDialogHost.h"
#include "app/host/QtPrompter.h"

struct QtRig {
    QtDialogHost m_host;
    ScopedDialogHost m_installedHost{m_host};
    QtPrompter m_prompter;
    ScopedPrompter m_installedPrompter{m_prompter};

    // Runs `action` on the first modal window for which `matches` holds, once it is
    // the active modal window. Looks every 10 ms, inside whichever loop runs.
    void WhenModal(std::function<bool(QWidget*)> matches, std::function<void(QWidget*)> action) {
        auto timer = std::make_unique<QTimer>();
        QTimer* t = timer.get();
        t->setInterval(10);
        QObject::connect(t, &QTimer::timeout, t, [t, matches, action] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !matches(modal))
                return;
            t->stop();
            action(modal);
        });
        t->start();
        m_watchers.push_back(std::move(timer));
    }

    // The next message box: `action` gets it while it is open.
    void WhenBox(std::function<void(QMessageBox*)> action) {
        WhenModal([](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
                  [action](QWidget* w) { action(qobject_cast<QMessageBox*>(w)); });
    }

    // The running QDialog of the host's innermost dialog: `action` gets it.
    void WhenDialog(std::function<void(QDialog*)> action) {
        WhenModal(
            [this](QWidget* w) {
                return m_host.Current() && w == m_host.Window(*m_host.Current());
            },
            [action](QWidget* w) { action(static_cast<QDialog*>(w)); });
    }

    std::vector<std::unique_ptr<QTimer>> m_watchers;
};

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

// What a tidy dialog looks like: every control inside the window, none on top of
// another, every line of a text and every button caption wide enough for its text,
// and a text tall enough for its lines.
inline void ExpectTidy(const QWidget* window) {
    std::vector<const QWidget*> controls;
    for (const QWidget* c : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!c->isWindow()) // a message box above the dialog is no control of it
            controls.push_back(c);
    for (const QWidget* c : controls) {
        SCOPED_TRACE(c->metaObject()->className());
        EXPECT_TRUE(window->rect().contains(c->geometry()))
            << "sticks out of the window: " << c->geometry().x() << "," << c->geometry().y();
        for (const QWidget* other : controls) {
            if (other != c) {
                EXPECT_FALSE(c->geometry().intersects(other->geometry())) << "overlaps";
            }
        }
        const int room = c->contentsRect().width();
        if (auto* label = qobject_cast<const QLabel*>(c)) {
            // Every line fits as it stands, and all lines fit one above the other.
            const QStringList lines = label->text().split(QLatin1Char('\n'));
            for (const QString& line : lines) {
                EXPECT_LE(label->fontMetrics().horizontalAdvance(line), room) << line.toStdString();
            }
            if (label->pixmap().isNull()) {
                EXPECT_LE(lines.size() * label->fontMetrics().height(), c->contentsRect().height())
                    << label->text().toStdString();
            }
        }
        if (auto* button = qobject_cast<const QPushButton*>(c)) {
            EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 8, room)
                << button->text().toStdString();
        }
    }
}
