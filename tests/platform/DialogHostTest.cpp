/*
 * Runs dialogs modally on the headless host, where time is a virtual clock that moves only as
 * scheduled actions, timers and message boxes advance it. HeadlessRig supplies m_host and
 * m_prompter. TickDlg logs each tick with the clock's time and lets each test plug in what init
 * and each tick do. DoModal then runs until something ends the dialog, and the tests check the
 * order and times of the ticks, that a run with nothing due throws, that aborting ends the current
 * run and refuses the next, how clicks and Escape are routed, and how data exchange moves text
 * both ways.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/Dialog.h"
#include "platform/HeadlessHost.h"
#include "platform/MessageBox.h"
#include "platform/ScriptedPrompter.h"
#include "support/HeadlessRig.h"

namespace {

const DialogTemplate kTemplate{999, "Test", 100, 50, false, {}};

// Records (time, id) of every tick; the test body decides what a tick does.
class TickDlg : public CDialog {
  public:
    TickDlg(HeadlessHost& host) : CDialog(kTemplate), m_host(host) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        if (m_onInit)
            m_onInit(*this);
        return TRUE;
    }
    void OnTimer(unsigned id) override {
        // The tick is logged before the hook runs, so a hook that checks m_ticks.size() counts the
        // current tick.
        m_ticks.emplace_back(m_host.NowMs(), id);
        if (m_onTick)
            m_onTick(*this, id);
    }
    HeadlessHost& m_host;
    std::vector<std::pair<std::int64_t, unsigned>> m_ticks;
    std::function<void(TickDlg&)> m_onInit;
    std::function<void(TickDlg&, unsigned)> m_onTick;
};

class DialogHostTest : public ::testing::Test, protected HeadlessRig {};

using Ticks = std::vector<std::pair<std::int64_t, unsigned>>;

// Timer 0 fires every 1000 ms, and timer 2 fires once at 2500 before it kills itself. This gives
// ticks at 1000, 2000, 2500, 3000 and 4000, and the fifth tick cancels the dialog.
TEST_F(DialogHostTest, TimersArePeriodicUntilKilledAndOrderedByDueTime) {
    TickDlg dlg(m_host);
    dlg.m_onInit = [](TickDlg& d) {
        d.SetTimer(0, 1000);
        d.SetTimer(2, 2500);
    };
    dlg.m_onTick = [](TickDlg& d, unsigned id) {
        if (id == 2)
            d.KillTimer(2);
        if (d.m_ticks.size() == 5)
            d.OnCancel();
    };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.m_ticks, (Ticks{{1000, 0}, {2000, 0}, {2500, 2}, {3000, 0}, {4000, 0}}));
}

TEST_F(DialogHostTest, ReArmingRestartsTheTimer) {
    TickDlg dlg(m_host);
    dlg.m_onInit = [](TickDlg& d) { d.SetTimer(2, 5000); };
    // Setting the timer again at 3000 restarts its 5000 ms count, so it is due at 8000 rather than
    // 5000.
    m_host.After(3000, [&] { dlg.SetTimer(2, 5000); });
    dlg.m_onTick = [](TickDlg& d, unsigned) { d.OnCancel(); };
    dlg.DoModal();
    EXPECT_EQ(dlg.m_ticks, (Ticks{{8000, 2}}));
}

TEST_F(DialogHostTest, TicksArriveInsideAMessageBoxAndNoneAfterTheDialogEnded) {
    TickDlg dlg(m_host);
    dlg.m_onInit = [](TickDlg& d) {
        d.SetTimer(1, 700);
        d.SetTimer(2, 5000);
    };
    dlg.m_onTick = [](TickDlg& d, unsigned id) {
        if (id == 1) {
            d.KillTimer(1);
            AfxMessageBox("question", MB_OKCANCEL);
            d.EndDialog(IDOK); // a second end is ignored
        } else {
            d.OnCancel();
        }
    };
    // The box stays open 10 s: the 5 s timer fires inside it, once, and ends the dialog.
    m_prompter.m_onShow = [&](const ScriptedPrompter::Message&) { m_host.Advance(10000); };
    // The box moves the clock from 700 to 10700. Timer 2 fires at 5000 inside the box, and that
    // ending wins over the later EndDialog(IDOK).
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.m_ticks, (Ticks{{700, 1}, {5000, 2}}));
    EXPECT_EQ(m_host.NowMs(), 10700);
}

TEST_F(DialogHostTest, ADialogThatEndsInItsInitNeverTicks) {
    TickDlg dlg(m_host);
    dlg.m_onInit = [](TickDlg& d) {
        d.SetTimer(0, 700);
        // The dialog ends inside init, before the modal wait starts, so the 700 ms timer never
        // fires.
        d.OnCancel();
    };
    dlg.DoModal();
    EXPECT_TRUE(dlg.m_ticks.empty());
    // Timers of an ended run do not leak into the next one.
    dlg.m_onInit = [](TickDlg& d) { d.SetTimer(1, 100); };
    dlg.m_onTick = [](TickDlg& d, unsigned) { d.OnCancel(); };
    dlg.DoModal();
    // Only timer 1 of the second run fires, at 100, because the clock did not move in the first
    // run.
    EXPECT_EQ(dlg.m_ticks, (Ticks{{100, 1}}));
}

TEST_F(DialogHostTest, AWaitWithNothingScheduledIsReportedNotHung) {
    TickDlg dlg(m_host);
    // Nothing could ever end the dialog, so DoModal throws instead of waiting. Current() being
    // null shows the dialog was unregistered despite the throw.
    EXPECT_THROW(dlg.DoModal(), std::logic_error);
    EXPECT_EQ(m_host.Current(), nullptr);
}

TEST_F(DialogHostTest, AbortEndsTheRunningDialogAndRefusesTheNext) {
    TickDlg dlg(m_host);
    bool initialised = false;
    dlg.m_onInit = [](TickDlg& d) { d.SetTimer(0, 1000); };
    // The abort at 2500 comes after the ticks at 1000 and 2000.
    m_host.After(2500, [&] { m_host.Abort(); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.m_ticks.size(), 2u);
    dlg.m_onInit = [&](TickDlg&) { initialised = true; };
    // The refused run returns IDCANCEL without calling OnInitDialog.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_FALSE(initialised);
}

// A dialog that, like the transfer dialog, turns Escape into a request of its own.
class ButtonDlg : public TickDlg {
  public:
    using TickDlg::TickDlg;
    BOOL OnCommand(int nID) override {
        m_events.push_back(nID);
        // Id 1000 is handled here. Any other id goes to the base, where IDOK ends the dialog.
        return nID == 1000 ? TRUE : CDialog::OnCommand(nID);
    }
    // Logs -1 and does not end the dialog.
    void OnCancel() override { m_events.push_back(-1); }
    std::vector<int> m_events;
};

TEST_F(DialogHostTest, ClicksGoToOnCommandAndEscapeToTheDialogsOnCancel) {
    ButtonDlg dlg(m_host);
    dlg.m_onInit = [](TickDlg& d) { d.SetTimer(0, 1000); };
    m_host.After(10, [&] { m_host.Click(1000); });
    m_host.After(20, [&] { m_host.Escape(); });
    m_host.After(30, [&] { m_host.Click(IDOK); });
    // Escape at 20 reaches OnCancel rather than OnCommand and leaves the dialog running. The IDOK
    // click at 30 ends it before the 1000 ms timer is due.
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_events, (std::vector<int>{1000, -1, IDOK}));
    EXPECT_TRUE(dlg.m_ticks.empty());
}

class BoundDlg : public CDialog {
  public:
    BoundDlg() : CDialog(kTemplate) {}
    void DoDataExchange(CDataExchange* pDX) override {
        // Binds control 5 to m_progress and control 6 to m_text.
        DDX_Control(pDX, 5, m_progress);
        DDX_Text(pDX, 6, m_text);
    }
    std::string m_text = "shown";
    CProgressCtrl m_progress;
};

TEST_F(DialogHostTest, DataExchangeMovesTextBothWaysAndProgressIsShown) {
    BoundDlg dlg;
    m_host.After(10, [&] {
        // The member's value is already in control 6 when the dialog is shown.
        EXPECT_EQ(m_host.Text(6), "shown");
        dlg.m_progress.SetRange(0, 65533);
        dlg.m_progress.SetPos(42);
        m_host.Type(6, "typed");
        // OnOK copies the typed text back into m_text before the dialog ends.
        dlg.OnOK();
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_text, "typed");
    EXPECT_EQ(m_host.ProgressOf(5).upper, 65533);
    EXPECT_EQ(m_host.ProgressOf(5).pos, 42);
}

} // namespace
