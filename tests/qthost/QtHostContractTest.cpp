// The dialog host contract against the Qt host: real QDialogs and message boxes,
// keys and clicks sent as events, real time in units of 40 ms.
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest/QTest>
#include <set>

#include "QtRig.h"
#include "support/HostContract.h"

namespace {

// Keeps every message box open for a while, then clicks its OK button.
class HeldPrompter : public QtPrompter {
  public:
    // The OK click is scheduled before the base Show is called, because that call blocks in the
    // box's own loop; the single shot then fires inside that loop. A negative hold time leaves the
    // box for the test to answer.
    int Show(const std::string& text, unsigned type) override {
        if (m_holdMs >= 0) {
            // A precise timer keeps the hold close to the asked time; the click goes to whatever
            // message box is the active modal widget when it fires.
            QTimer::singleShot(m_holdMs, Qt::PreciseTimer, qApp, [] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                    box->button(QMessageBox::Ok)->click();
            });
        }
        return QtPrompter::Show(text, type);
    }
    int m_holdMs = -1;
};

// Notes which dialogs' windows were shown.
class ShowRecorder : public QObject {
  public:
    // A filter on the application sees the Show event of every widget, so no dialog window has to
    // be known in advance.
    explicit ShowRecorder(QtDialogHost& host) : m_host(host) { qApp->installEventFilter(this); }
    ~ShowRecorder() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            // Only the window of the host's innermost running dialog is recorded.
            CDialog* dlg = m_host.Current();
            if (dlg && watched == m_host.Window(*dlg))
                m_shown.insert(dlg);
        }
        // Returning false lets every event go on to its widget unchanged.
        return false;
    }
    std::set<const CDialog*> m_shown;

  private:
    QtDialogHost& m_host;
};

class QtDriver : public HostDriver {
  public:
    // The clock starts with the driver, so NowMs counts from the driver's construction.
    QtDriver() {
        m_clock.start();
        // A dialog the test fails to end would hang the run: end it and fail.
        After(20000, [this] {
            ADD_FAILURE() << "a dialog was still running after 20 s";
            while (CDialog* dlg = m_host.Current())
                dlg->EndDialog(IDCANCEL);
        });
    }

    int UnitMs() const override { return 40; }
    std::int64_t NowMs() const override { return m_clock.elapsed(); }
    // Each timer stays in m_timers until the driver is destroyed, which also stops any that have
    // not fired.
    void After(int ms, std::function<void()> action) override {
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(action));
        timer->start(ms);
        m_timers.push_back(std::move(timer));
    }
    void HoldBoxesOpen(int ms) override { m_prompter.m_holdMs = ms; }
    void Click(CDialog& dlg, int controlId) override {
        QTest::mouseClick(m_host.Control(dlg, controlId), Qt::LeftButton);
    }
    void Escape(CDialog& dlg) override { QTest::keyClick(KeyTarget(dlg), Qt::Key_Escape); }
    void Enter(CDialog& dlg) override { QTest::keyClick(KeyTarget(dlg), Qt::Key_Return); }
    void CloseBox(CDialog& dlg) override { m_host.Window(dlg)->close(); }
    void Type(CDialog& dlg, int controlId, const std::string& text) override {
        QTest::keyClicks(m_host.Control(dlg, controlId), QString::fromStdString(text));
    }
    std::string Text(CDialog& dlg, int controlId) override {
        return m_host.GetText(dlg, controlId);
    }
    // The focus widget is mapped back to a control id by scanning the dialog's template; 0 means
    // no listed control has the focus.
    int Focus(CDialog& dlg) override {
        QWidget* focus = m_host.Window(dlg)->focusWidget();
        for (const ControlTemplate& c : dlg.Template().controls)
            if (focus && m_host.Control(dlg, c.id) == focus)
                return c.id;
        return 0;
    }
    bool WasShown(CDialog& dlg) override { return m_shows.m_shown.count(&dlg) != 0; }

  private:
    QWidget* KeyTarget(CDialog& dlg) {
        QDialog* window = m_host.Window(dlg);
        return window->focusWidget() ? window->focusWidget() : window;
    }

    // Member order matters: each host and prompter is built before its Scoped installer, and the
    // recorder takes m_host, so destruction removes them in reverse before the host itself goes.
    QtDialogHost m_host;
    ScopedDialogHost m_installedHost{m_host};
    HeldPrompter m_prompter;
    ScopedPrompter m_installedPrompter{m_prompter};
    ShowRecorder m_shows{m_host};
    QElapsedTimer m_clock;
    std::vector<std::unique_ptr<QTimer>> m_timers;
};

} // namespace

// The shared contract tests run against the Qt host through QtDriver.
INSTANTIATE_TYPED_TEST_SUITE_P(Qt, HostContract, QtDriver);
