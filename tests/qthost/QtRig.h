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
