// The desktop's dialog host: a CDialog runs as a modal QDialog built from its
// template (caption, font, controls laid out in dialog units), with one precise
// QTimer per (dialog, timer id). Keyboard and buttons are routed to the dialog's
// own handlers; the QDialog closes only when the dialog ends itself. The shell
// installs one with ScopedDialogHost once QApplication exists; tests and the
// screenshot tool reach the running QDialog through Window().
#pragma once

#include <QIcon>
#include <functional>
#include <memory>
#include <vector>

#include "platform/DialogHost.h"

class QDialog;
class QWidget;

class QtDialogHost : public DialogHost {
  public:
    QtDialogHost();
    ~QtDialogHost() override;
    QtDialogHost(const QtDialogHost&) = delete;
    QtDialogHost& operator=(const QtDialogHost&) = delete;

    void RunModal(CDialog& dlg) override;
    void SetTimer(CDialog& dlg, unsigned id, unsigned elapseMs) override;
    void KillTimer(CDialog& dlg, unsigned id) override;
    void DialogEnded(CDialog& dlg) override;
    std::string GetText(CDialog& dlg, int controlId) override;
    void SetText(CDialog& dlg, int controlId, const std::string& text) override;
    void SetProgress(CDialog& dlg, int controlId, int lower, int upper, int pos) override;

    // The QDialog of `dlg` while it runs (it exists from before OnInitDialog until
    // the run returns); nullptr otherwise.
    QDialog* Window(const CDialog& dlg) const;
    // The control `controlId` of `dlg`'s QDialog, or nullptr.
    QWidget* Control(const CDialog& dlg, int controlId) const;
    // The innermost running dialog, or nullptr.
    CDialog* Current() const;

    // The parent of dialogs opened while no modal window is open and no window is
    // active (it keeps them centred above the main window).
    void SetMainWindow(QWidget* mainWindow) { m_mainWindow = mainWindow; }
    // Where Icon controls take their image from; by default every icon is the
    // application's window icon (the shell's icon 128).
    void SetIconSource(std::function<QIcon(int iconId)> source) {
        m_iconSource = std::move(source);
    }

    // Called when a dialog's window is about to be shown (after OnInitDialog).
    std::function<void(CDialog&, QDialog&)> m_onShow;

  private:
    struct Run;
    Run* Find(const CDialog& dlg) const;

    std::vector<std::unique_ptr<Run>> m_runs; // innermost last
    std::function<QIcon(int)> m_iconSource;
    QWidget* m_mainWindow = nullptr;
};
