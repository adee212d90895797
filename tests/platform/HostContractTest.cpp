// The dialog host contract against the headless host on the virtual clock.
#include "support/HostContract.h"
#include "support/HeadlessRig.h"

namespace {

class HeadlessDriver : public HostDriver, protected HeadlessRig {
  public:
    // One contract time unit is 100 ms on the virtual clock.
    int UnitMs() const override { return 100; }
    std::int64_t NowMs() const override { return m_host.NowMs(); }
    void After(int ms, std::function<void()> action) override {
        m_host.After(ms, std::move(action));
    }
    // Every question gets IDOK, and each box moves the clock forward by ms, as if it stayed open
    // that long.
    void HoldBoxesOpen(int ms) override {
        m_prompter.m_defaultAnswer = IDOK;
        m_prompter.m_onShow = [this, ms](const ScriptedPrompter::Message&) { m_host.Advance(ms); };
    }
    // The dialog argument is not passed on; the host's calls take only the control id.
    void Click(CDialog&, int controlId) override { m_host.Click(controlId); }
    void Escape(CDialog&) override { m_host.Escape(); }
    void Enter(CDialog&) override { m_host.Enter(); }
    void CloseBox(CDialog&) override { m_host.Close(); }
    void Type(CDialog&, int controlId, const std::string& text) override {
        m_host.Type(controlId, text);
    }
    std::string Text(CDialog& dlg, int controlId) override { return m_host.Text(dlg, controlId); }
    int Focus(CDialog& dlg) override { return m_host.Focus(dlg); }
    bool WasShown(CDialog& dlg) override { return m_host.WasShown(dlg); }
};

} // namespace

// Runs the shared HostContract typed suite with HeadlessDriver as its driver.
INSTANTIATE_TYPED_TEST_SUITE_P(Headless, HostContract, HeadlessDriver);
