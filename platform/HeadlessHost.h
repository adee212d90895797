// A dialog host without windows: an event loop over a clock. With the virtual
// clock (tests) time jumps to the next due timer, so a 21-second time-out runs in
// microseconds; with the real clock (realtime/RealClock.h, for the executables) the
// loop sleeps until the next timer is due or the user interrupts.
//
// Tests drive the user's side with After(ms, action) (press STOP, type a
// password) and Advance(ms) (time passing while a message box is open); each
// dialog's controls keep their last values for them to read. It keeps the host
// contract of platform/DialogHost.h as the desktop's host does.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/DialogHost.h"

class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::int64_t NowUs() const = 0;
    // Waits until `dueUs` (or for ever when dueUs is INT64_MAX); false when the wait
    // was cut short by an interrupt.
    virtual bool WaitUntil(std::int64_t dueUs) = 0;
};

class VirtualClock : public Clock {
  public:
    std::int64_t NowUs() const override { return m_nowUs; }
    bool WaitUntil(std::int64_t dueUs) override;

  private:
    std::int64_t m_nowUs = 0;
};

class HeadlessHost : public DialogHost {
  public:
    struct Progress {
        int lower = 0;
        int upper = 100;
        int pos = 0;
    };

    explicit HeadlessHost(Clock& clock) : m_clock(clock) {}

    void RunModal(CDialog& dlg) override;
    void SetTimer(CDialog& dlg, unsigned id, unsigned elapseMs) override;
    void KillTimer(CDialog& dlg, unsigned id) override;
    void DialogEnded(CDialog& dlg) override;
    std::string GetText(CDialog& dlg, int controlId) override;
    void SetText(CDialog& dlg, int controlId, const std::string& text) override;
    void SetProgress(CDialog& dlg, int controlId, int lower, int upper, int pos) override;

    std::int64_t NowMs() const { return m_clock.NowUs() / 1000; }
    // Runs `action` `ms` from now, inside whichever modal loop is then running.
    void After(std::int64_t ms, std::function<void()> action);
    // Delivers every timer and action due within `ms`, then moves the clock to its
    // end: time passing inside a message box's nested loop.
    void Advance(std::int64_t ms);
    // The user ends the command: the running dialog ends with IDCANCEL and no
    // further dialog starts (each later DoModal returns IDCANCEL at once).
    void Abort() { m_aborted = true; }
    bool Aborted() const { return m_aborted; }
    // The user's keys and clicks on the innermost running dialog, routed as the
    // desktop routes them: a button to OnCommand(id), Escape and the close box to
    // OnCancel, Enter to the default button's OnCommand or else OnOK.
    void Click(int controlId);
    void Escape();
    void Close() { Escape(); }
    void Enter();

    // A control of `dlg` as its last run left it: its text ("" for none), its
    // progress; the control that got the focus when it was shown (0: none); whether
    // the run got past OnInitDialog and was shown.
    std::string Text(const CDialog& dlg, int controlId) const;
    Progress ProgressOf(const CDialog& dlg, int controlId) const;
    int Focus(const CDialog& dlg) const;
    bool WasShown(const CDialog& dlg) const;
    // The same for the innermost running dialog, or else the one that ran last.
    std::string Text(int controlId) const;
    Progress ProgressOf(int controlId) const;
    // The user types into a control of that dialog (read by the next UpdateData(TRUE)).
    void Type(int controlId, const std::string& text);
    // The innermost running dialog, or nullptr.
    CDialog* Current() const { return m_stack.empty() ? nullptr : m_stack.back(); }

    // Observers for a display (the command line draws status and progress).
    std::function<void(CDialog&, int controlId, const std::string& text)> m_onText;
    std::function<void(CDialog&, int controlId, const Progress&)> m_onProgress;
    // Called in the loop when the clock's wait was interrupted (Ctrl+C).
    std::function<void(CDialog&)> m_onInterrupt;

  private:
    struct DialogState {
        std::map<int, std::string> texts;
        std::map<int, Progress> progress;
        int focus = 0;
        bool shown = false;
    };
    struct Entry {
        CDialog* dlg; // nullptr for an action
        unsigned id;
        std::int64_t periodUs;
        std::int64_t dueUs;
        std::uint64_t seq;
        std::function<void()> action;
    };
    // Runs the loop until `modal` has ended, or (modal == nullptr) until `limitUs`.
    void Pump(CDialog* modal, std::int64_t limitUs);
    std::vector<Entry>::iterator NextDue();
    // Delivers timer `id` of `dlg`, with no re-entry while its handler runs.
    void Deliver(CDialog& dlg, unsigned id);
    bool Busy(const CDialog* dlg, unsigned id) const;
    // Dialogs by address only: the one that ran last may be gone by now.
    const DialogState* StateOf(const CDialog* dlg) const;
    std::string TextOf(const CDialog* dlg, int controlId) const;
    Progress ProgressOf(const CDialog* dlg, int controlId) const;
    // The innermost running dialog, or else the one that ran last.
    const CDialog* Latest() const { return Current() ? Current() : m_last; }

    Clock& m_clock;
    std::vector<Entry> m_entries;
    std::uint64_t m_seq = 0;
    std::vector<CDialog*> m_stack;
    std::vector<std::pair<const CDialog*, unsigned>> m_busy; // timers in their handler
    std::map<const CDialog*, DialogState> m_dialogs;
    const CDialog* m_last = nullptr;
    bool m_aborted = false;
};
