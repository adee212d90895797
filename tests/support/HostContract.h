// The contract every dialog host keeps (written down in platform/DialogHost.h), as
// one typed test suite over a small driver. tests/platform runs it against the
// headless host on the virtual clock, tests/qthost against the Qt host with real
// widgets, real message boxes and real time. Times are in the driver's unit, so
// the Qt run stays short; where real time may jitter the checks count ticks
// relative to each other instead of at exact times.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Dialog.h"
#include "platform/DialogHost.h"
#include "platform/MessageBox.h"

// What the suite needs of a host under test; a driver installs its host and a
// prompter for its lifetime.
class HostDriver {
  public:
    virtual ~HostDriver() = default;
    // Milliseconds per unit of the suite's times.
    virtual int UnitMs() const = 0;
    virtual std::int64_t NowMs() const = 0;
    // Runs `action` `ms` from now, inside whichever loop is then running.
    virtual void After(int ms, std::function<void()> action) = 0;
    // Every message box from now on stays open `ms`, then is answered OK.
    virtual void HoldBoxesOpen(int ms) = 0;
    // The user, on the innermost running dialog.
    virtual void Click(CDialog& dlg, int controlId) = 0;
    virtual void Escape(CDialog& dlg) = 0;
    virtual void Enter(CDialog& dlg) = 0;
    virtual void CloseBox(CDialog& dlg) = 0;
    virtual void Type(CDialog& dlg, int controlId, const std::string& text) = 0;
    // What the user sees: a control's text, the control with the focus (0: none),
    // whether the dialog has been on screen in its last run.
    virtual std::string Text(CDialog& dlg, int controlId) = 0;
    virtual int Focus(CDialog& dlg) = 0;
    virtual bool WasShown(CDialog& dlg) = 0;
};

namespace host_contract {

inline constexpr int kLabel = 1008;
inline constexpr int kEdit = 1003;
inline constexpr int kDefault = 1000;
inline constexpr int kOther = 1001;

using Kind = ControlTemplate::Kind;

inline const DialogTemplate kWithDefault{
    990,
    "Contract",
    160,
    60,
    true,
    {{Kind::Static, kLabel, "0 %", 10, 8, 60, 8},
     {Kind::Edit, kEdit, "", 10, 20, 80, 12, ControlTemplate::Align::Left, true},
     {Kind::Button, kDefault, "STOP", 100, 40, 50, 14, ControlTemplate::Align::Left, true},
     {Kind::Button, kOther, "Other", 40, 40, 50, 14, ControlTemplate::Align::Left, true}},
    {},
    kDefault};

inline const DialogTemplate kWithoutDefault{
    991,
    "Contract",
    160,
    60,
    true,
    {{Kind::Password, kEdit, "", 10, 20, 80, 12, ControlTemplate::Align::Left, true},
     {Kind::Button, kDefault, "OK", 100, 40, 50, 14, ControlTemplate::Align::Left, true}}};

// A dialog whose handlers the test body writes; it records every tick with its time
// and every key or click that reached it.
class ContractDlg : public CDialog {
  public:
    ContractDlg(HostDriver& driver, const DialogTemplate& tmpl = kWithDefault)
        : CDialog(tmpl), m_driver(driver) {}

    BOOL OnInitDialog() override {
        if (m_beforeBase)
            m_beforeBase(*this);
        CDialog::OnInitDialog();
        return m_onInit ? m_onInit(*this) : TRUE;
    }
    void OnTimer(unsigned id) override {
        m_ticks.emplace_back(m_driver.NowMs(), id);
        if (m_onTick)
            m_onTick(*this, id);
    }
    void OnCancel() override { m_events.push_back(-1); }
    BOOL OnCommand(int nID) override {
        m_events.push_back(nID);
        return nID == IDOK ? CDialog::OnCommand(nID) : TRUE;
    }
    void OnOK() override {
        m_events.push_back(IDOK);
        CDialog::OnOK();
    }
    void DoDataExchange(CDataExchange* pDX) override {
        if (&Template() == &kWithDefault)
            DDX_Text(pDX, kLabel, m_label);
        DDX_Text(pDX, kEdit, m_edit);
    }
    // Ends the run the way the dialogs of the system do.
    void End() { CDialog::OnCancel(); }

    int Ticks(unsigned id) const {
        int n = 0;
        for (const auto& [at, tick] : m_ticks)
            n += tick == id;
        return n;
    }

    HostDriver& m_driver;
    std::string m_label = "shown";
    std::string m_edit;
    std::vector<std::pair<std::int64_t, unsigned>> m_ticks;
    std::vector<int> m_events;
    std::function<void(ContractDlg&)> m_beforeBase; // OnInitDialog, before the base runs
    std::function<BOOL(ContractDlg&)> m_onInit;
    std::function<void(ContractDlg&, unsigned)> m_onTick;
};

} // namespace host_contract

template <class Driver> class HostContract : public ::testing::Test {
  protected:
    int U() const { return m_driver.UnitMs(); }
    Driver m_driver;
};

TYPED_TEST_SUITE_P(HostContract);

TYPED_TEST_P(HostContract, ControlsExistWithTheirTemplateTextsBeforeInitDialog) {
    using namespace host_contract;
    auto& d = this->m_driver;
    ContractDlg dlg(d);
    std::string atInit;
    dlg.m_beforeBase = [&](ContractDlg& self) { atInit = GetDialogHost().GetText(self, kLabel); };
    dlg.m_onInit = [&](ContractDlg& self) {
        self.m_label = "initialised";
        self.UpdateData(FALSE);
        return TRUE;
    };
    std::string seen;
    d.After(this->U(), [&] {
        seen = d.Text(dlg, kLabel);
        dlg.End();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(atInit, "0 %");
    EXPECT_EQ(seen, "initialised");
    EXPECT_TRUE(d.WasShown(dlg));
}

TYPED_TEST_P(HostContract, InitDialogsResultDecidesTheFocus) {
    using namespace host_contract;
    auto& d = this->m_driver;
    for (const BOOL result : {TRUE, FALSE}) {
        SCOPED_TRACE(result);
        ContractDlg dlg(d);
        dlg.m_onInit = [result](ContractDlg&) { return result; };
        int focus = -1;
        d.After(this->U(), [&] {
            focus = d.Focus(dlg);
            dlg.End();
        });
        dlg.DoModal();
        EXPECT_EQ(focus, result ? kEdit : 0); // the edit is the first tab stop
    }
}

TYPED_TEST_P(HostContract, ADialogThatEndsInInitDialogIsNeverShownAndNeverTicks) {
    using namespace host_contract;
    auto& d = this->m_driver;
    ContractDlg dlg(d);
    dlg.m_onInit = [](ContractDlg& self) {
        self.SetTimer(0, 1);
        self.End();
        return TRUE;
    };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_FALSE(d.WasShown(dlg));
    // The next run neither sees the old timer nor stays hidden.
    dlg.m_onInit = [&](ContractDlg& self) {
        self.SetTimer(1, this->U());
        return TRUE;
    };
    dlg.m_onTick = [](ContractDlg& self, unsigned) { self.End(); };
    dlg.DoModal();
    ASSERT_EQ(dlg.m_ticks.size(), 1u);
    EXPECT_EQ(dlg.m_ticks[0].second, 1u);
    EXPECT_TRUE(d.WasShown(dlg));
}

TYPED_TEST_P(HostContract, KeysCloseBoxAndButtonsReachTheHandlersAndNeverEndTheDialog) {
    using namespace host_contract;
    auto& d = this->m_driver;
    const int u = this->U();
    ContractDlg dlg(d);
    d.After(1 * u, [&] { d.Escape(dlg); });
    d.After(2 * u, [&] { d.CloseBox(dlg); });
    d.After(3 * u, [&] { d.Click(dlg, kOther); });
    d.After(4 * u, [&] { d.Enter(dlg); });
    bool running = false;
    d.After(5 * u, [&] {
        running = dlg.IsRunning() && d.WasShown(dlg);
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_events, (std::vector<int>{-1, -1, kOther, kDefault}));
    EXPECT_TRUE(running);
}

TYPED_TEST_P(HostContract, EnterWithoutADefaultButtonIsOnOkWithTheTypedText) {
    using namespace host_contract;
    auto& d = this->m_driver;
    ContractDlg dlg(d, kWithoutDefault);
    d.After(this->U(), [&] {
        d.Type(dlg, kEdit, "TAVRIK");
        d.Enter(dlg);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_events, std::vector<int>{IDOK});
    EXPECT_EQ(dlg.m_edit, "TAVRIK");
}

TYPED_TEST_P(HostContract, TimersTickInsideAMessageBoxButNotIntoTheirOwnRunningHandler) {
    using namespace host_contract;
    auto& d = this->m_driver;
    const int u = this->U();
    ContractDlg dlg(d);
    std::int64_t boxOpen = 0;
    std::int64_t boxClosed = 0;
    dlg.m_onInit = [u](ContractDlg& self) {
        self.SetTimer(1, u);
        self.SetTimer(2, 2 * u);
        return TRUE;
    };
    dlg.m_onTick = [&](ContractDlg& self, unsigned id) {
        if (id != 1)
            return;
        if (self.Ticks(1) == 1) {
            boxOpen = d.NowMs();
            AfxMessageBox("question", MB_OKCANCEL);
            boxClosed = d.NowMs();
        } else {
            self.End();
        }
    };
    d.HoldBoxesOpen(10 * u);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    int twoInside = 0;
    for (const auto& [at, id] : dlg.m_ticks) {
        if (id == 1)
            EXPECT_TRUE(at <= boxOpen || at >= boxClosed) << "timer 1 re-entered at " << at;
        else
            twoInside += at > boxOpen && at < boxClosed;
    }
    EXPECT_GE(twoInside, 2); // 5 on time; real time may lose some
    EXPECT_EQ(dlg.Ticks(1), 2);
}

TYPED_TEST_P(HostContract, ATimerReArmedInItsOwnHandlerWaitsForTheHandlerToReturn) {
    using namespace host_contract;
    auto& d = this->m_driver;
    const int u = this->U();
    ContractDlg dlg(d);
    std::int64_t boxClosed = 0;
    dlg.m_onInit = [u](ContractDlg& self) {
        self.SetTimer(1, u);
        return TRUE;
    };
    dlg.m_onTick = [&](ContractDlg& self, unsigned) {
        if (self.Ticks(1) == 1) {
            self.SetTimer(1, u);
            AfxMessageBox("note", MB_ICONINFORMATION);
            boxClosed = d.NowMs();
        } else {
            self.End();
        }
    };
    d.HoldBoxesOpen(6 * u);
    dlg.DoModal();
    ASSERT_EQ(dlg.Ticks(1), 2);
    EXPECT_GE(dlg.m_ticks[1].first, boxClosed);
}

TYPED_TEST_P(HostContract, ControlsBelongToTheirDialog) {
    using namespace host_contract;
    auto& d = this->m_driver;
    ContractDlg outer(d);
    ContractDlg inner(d);
    outer.m_label = "outer";
    inner.m_label = "inner";
    std::string outerAfterInner;
    std::string whileBothRun;
    inner.m_onInit = [&](ContractDlg& self) {
        d.After(this->U(), [&] {
            whileBothRun = d.Text(outer, kLabel) + "|" + d.Text(inner, kLabel);
            self.End();
        });
        return TRUE;
    };
    outer.m_onInit = [&](ContractDlg&) {
        d.After(this->U(), [&] {
            inner.DoModal();
            outerAfterInner = d.Text(outer, kLabel);
            outer.End();
        });
        return TRUE;
    };
    outer.DoModal();
    EXPECT_EQ(whileBothRun, "outer|inner");
    EXPECT_EQ(outerAfterInner, "outer");
}

REGISTER_TYPED_TEST_SUITE_P(HostContract, ControlsExistWithTheirTemplateTextsBeforeInitDialog,
                            InitDialogsResultDecidesTheFocus,
                            ADialogThatEndsInInitDialogIsNeverShownAndNeverTicks,
                            KeysCloseBoxAndButtonsReachTheHandlersAndNeverEndTheDialog,
                            EnterWithoutADefaultButtonIsOnOkWithTheTypedText,
                            TimersTickInsideAMessageBoxButNotIntoTheirOwnRunningHandler,
                            ATimerReArmedInItsOwnHandlerWaitsForTheHandlerToReturn,
                            ControlsBelongToTheirDialog);
