// What runs a modal dialog: the desktop's Qt host (a QDialog built from the
// template, one QTimer per id, a nested event loop) or the headless host (an event
// loop over a clock: a virtual one in tests, the real one on the command line).
// One host is installed for the process; CDialog calls it.
//
// The contract every host keeps (tests/support/HostContract.h checks it on both):
// - The controls of the template exist, with the template's texts, before
//   OnInitDialog runs, so its UpdateData(FALSE) reaches them. OnInitDialog's result
//   decides the focus: TRUE puts it on the first tab-stop control, FALSE leaves it
//   where the dialog put it. A dialog that ended inside OnInitDialog is never shown
//   and its run returns at once.
// - The host never ends a dialog by itself. Esc and the close box call OnCancel;
//   Enter calls OnCommand(default button), or OnOK where the template names none; a
//   button calls OnCommand(its id). Only DialogEnded (the dialog called EndDialog)
//   closes the window and ends the run.
// - Timers are periodic until killed and keep firing inside nested loops (a message
//   box or another dialog opened from a handler). A timer (dialog, id) whose OnTimer
//   is still running is not delivered to it again: the ticks that fall due meanwhile
//   are dropped and the timer goes on at its period. An ended dialog gets no tick.
// - Control values are kept per (dialog, control): two dialogs with the same
//   control id do not share a text.
#pragma once

#include <string>

class CDialog;

class DialogHost {
  public:
    virtual ~DialogHost() = default;
    // Builds dlg's controls, calls dlg.OnInitDialog(), then shows it and delivers its
    // timers and the user's input until it has ended.
    virtual void RunModal(CDialog& dlg) = 0;
    // Arms (or re-arms, from now) timer `id` of dlg with the period `elapseMs`.
    virtual void SetTimer(CDialog& dlg, unsigned id, unsigned elapseMs) = 0;
    virtual void KillTimer(CDialog& dlg, unsigned id) = 0;
    // dlg has called EndDialog: no further tick for it; its window closes and its
    // loop returns once the handlers above it have returned.
    virtual void DialogEnded(CDialog& dlg) = 0;
    virtual std::string GetText(CDialog& dlg, int controlId) = 0;
    virtual void SetText(CDialog& dlg, int controlId, const std::string& text) = 0;
    virtual void SetProgress(CDialog& dlg, int controlId, int lower, int upper, int pos) = 0;
};

// The installed host. Running a dialog with none installed is a programming error: the
// process aborts with a clear message.
DialogHost& GetDialogHost();
// Installs `host` (not owned; nullptr restores the default); returns the previous one.
DialogHost* SetDialogHost(DialogHost* host);

class ScopedDialogHost {
  public:
    explicit ScopedDialogHost(DialogHost& host) : m_previous(SetDialogHost(&host)) {}
    ~ScopedDialogHost() { SetDialogHost(m_previous); }
    ScopedDialogHost(const ScopedDialogHost&) = delete;
    ScopedDialogHost& operator=(const ScopedDialogHost&) = delete;

  private:
    DialogHost* m_previous;
};
