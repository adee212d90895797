// What runs a modal dialog: the desktop's Qt host (a QDialog built from the
// template, one QTimer per id, a nested event loop) or the headless host (an event
// loop over a clock: a virtual one in tests, the real one on the command line).
// One host is installed for the process; CDialog calls it.
#pragma once

#include <string>

class CDialog;

class DialogHost {
  public:
    virtual ~DialogHost() = default;
    // Calls dlg.OnInitDialog(), then delivers dlg's timers until it has ended.
    virtual void RunModal(CDialog& dlg) = 0;
    virtual void SetTimer(CDialog& dlg, unsigned id, unsigned elapseMs) = 0;
    virtual void KillTimer(CDialog& dlg, unsigned id) = 0;
    // dlg has called EndDialog: no further tick for it; its loop returns.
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
