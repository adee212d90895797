// The handshake, transfer and password dialogs as the desktop shows them: the real
// dialogs of the core on the Qt host, against a unit behind the port that answers
// at once, in real time. What is checked is what the user sees and does: captions,
// the counting status, progress and percentage, STOP by button, Esc and Enter, the
// masked password, and the Protection check mark following the outcome.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest/QTest>
#include <algorithm>
#include <optional>

#include "LoaderUnit.h"
#include "QtRig.h"
#include "flash/VennixView.h"
#include "image/ProtectFilter.h"
#include "platform/CmdUI.h"
#include "platform/Resource.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

// The fixture runs the core's dialogs through a real CVennixView whose port is a LoaderUnit,
// inside a temporary working directory that holds tmp.bin and Recv.txt.
class QtDialogsTest : public ::testing::Test, protected QtRig {
  protected:
    // Every byte the dialogs send goes to m_unit, which answers the entry command with "ACK" while
    // m_answerEntry holds and echoes each packet's data at once.
    QtDialogsTest() { m_view.SetPort(&m_unit); }

    // Calls `sample` every 20 ms while `dlg` runs, with its window.
    void Sample(CDialog& dlg, std::function<void(QDialog&)> sample) {
        // The sampler is never stopped: it keeps firing every 20 ms until m_watchers is cleared or
        // the fixture is destroyed, and skips any tick where the dialog has no window or the
        // window is hidden.
        auto timer = std::make_unique<QTimer>();
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this, &dlg, sample] {
            if (QDialog* window = m_host.Window(dlg); window && window->isVisible())
                sample(*window);
        });
        timer->start(20);
        m_watchers.push_back(std::move(timer));
    }

    // Returns null when the control is missing or of another widget type; the callers dereference
    // the result directly.
    template <class W> W* Control(CDialog& dlg, int id) {
        return qobject_cast<W*>(m_host.Control(dlg, id));
    }

    TempCwd m_cwd; // tmp.bin and Recv.txt
    LoaderUnit m_unit;
    CVennixView m_view;
};

TEST_F(QtDialogsTest, TheHandshakeCountsInItsStatusAndClosesOneTickAfterTheAck) {
    CHandshakeDlg& dlg = m_view.m_handshakeDlg;
    std::vector<std::string> shown;
    // Only changes are recorded, so many samples of the same status collapse into one entry.
    Sample(dlg, [&](QDialog&) {
        const std::string text = Control<QLabel>(dlg, IDC_STATUS_TEXT)->text().toStdString();
        if (shown.empty() || shown.back() != text)
            shown.push_back(text);
    });
    WhenDialog([](QDialog* window) {
        EXPECT_EQ(window->windowTitle(), "Please wait a moment...");
        EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
        ExpectTidy(window);
    });
    dlg.SetView(&m_view);
    // Resetting the count before the run makes the final check prove this run's ACK, not an
    // earlier one.
    m_view.m_handshakeDlg.m_acknowledged = 0;
    dlg.DoModal();
    // The screen showed only the counts 0 and 1; the status that follows the ACK is set in
    // m_status but the window closes before a 20 ms sample can see it.
    EXPECT_EQ(shown, (std::vector<std::string>{"Processing... 0", "Processing... 1"}));
    EXPECT_EQ(dlg.m_status, "Processing... *2");
    EXPECT_EQ(dlg.m_acknowledged, 1);
}

TEST_F(QtDialogsTest, EscapeEndsAHandshakeEarly) {
    CHandshakeDlg& dlg = m_view.m_handshakeDlg;
    // Esc is pressed as soon as the window is active, so no tick has run and no ACK has been
    // counted.
    WhenDialog([](QDialog* window) { QTest::keyClick(window, Qt::Key_Escape); });
    dlg.SetView(&m_view);
    dlg.DoModal();
    EXPECT_EQ(dlg.m_ticks, 0);
    EXPECT_EQ(dlg.m_acknowledged, 0);
}

class QtTransferTest : public QtDialogsTest {
  protected:
    // With 142 bytes in two packets, each packet is 71 bytes, 64 data bytes plus 7 more; after the
    // first packet the bar stands at 71 of 142, which the label shows as "50 %".
    QtTransferTest() {
        // Two packets of 64 data bytes: 142 bytes, 50 % after the first.
        Bytes image = MakePacket(0x8000, 64);
        const Bytes second = MakePacket(0x8040, 64, 9);
        image.insert(image.end(), second.begin(), second.end());
        WriteFile(m_cwd / "tmp.bin", image);
        m_dlg.SetView(&m_view);
    }
    // The reference is bound after the base class has built m_view, so the constructor body can
    // already call SetView on it.
    CTransferDlg& m_dlg = m_view.m_transferDlg;
};

TEST_F(QtTransferTest, ProgressAndPercentageFollowTheBytesSent) {
    std::vector<std::pair<std::string, int>> shown;
    // Each distinct pair of percentage text and bar value is recorded once, in the order seen.
    Sample(m_dlg, [&](QDialog&) {
        const std::pair<std::string, int> now{
            Control<QLabel>(m_dlg, IDC_PERCENT)->text().toStdString(),
            Control<QProgressBar>(m_dlg, IDC_PROGRESS)->value()};
        if (shown.empty() || shown.back() != now)
            shown.push_back(now);
    });
    WhenDialog([this](QDialog* window) {
        EXPECT_EQ(window->windowTitle(), "Transmitting ...");
        EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
        auto* stop = Control<QPushButton>(m_dlg, IDC_STOP);
        EXPECT_EQ(stop->text(), "STOP");
        EXPECT_TRUE(stop->isDefault());
        EXPECT_FALSE(Control<QProgressBar>(m_dlg, IDC_PROGRESS)->isTextVisible());
        EXPECT_EQ(Control<QProgressBar>(m_dlg, IDC_PROGRESS)->maximum(), 142);
        ExpectTidy(window);
    });
    std::string atCompletion;
    // The percentage is read while the completion box is open, which proves the label reached "100
    // %" before the box appeared.
    WhenBox([&](QMessageBox* box) {
        atCompletion = box->text().toStdString() + " at " +
                       Control<QLabel>(m_dlg, IDC_PERCENT)->text().toStdString();
        EXPECT_EQ(box->icon(), QMessageBox::Information);
        // ExpectTidy skips child windows, so the message box above the dialog does not count as
        // one of its controls.
        ExpectTidy(m_host.Window(m_dlg)); // "100 %" fits
        box->button(QMessageBox::Ok)->click();
    });
    m_dlg.DoModal();
    // Before the first packet the label is empty and the bar at zero.
    EXPECT_EQ(shown,
              (std::vector<std::pair<std::string, int>>{{"", 0}, {"50 %", 71}, {"100 %", 142}}));
    EXPECT_EQ(atCompletion, "Transmittance completed! at 100 %");
    EXPECT_EQ(m_dlg.m_result, FlashResult::Completed);
}

TEST_F(QtTransferTest, StopEscapeAndEnterAllAskBeforeStopping) {
    // Esc and Enter go to the focused widget when there is one, so the key reaches the dialog the
    // way a typed key would.
    const std::pair<const char*, std::function<void(QDialog*)>> presses[] = {
        {"STOP",
         [this](QDialog*) {
             QTest::mouseClick(Control<QPushButton>(m_dlg, IDC_STOP), Qt::LeftButton);
         }},
        {"Esc",
         [](QDialog* w) {
             QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Escape);
         }},
        {"Enter",
         [](QDialog* w) {
             QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Return);
         }},
    };
    for (const auto& [name, press] : presses) {
        SCOPED_TRACE(name);
        // Clearing the writes makes the count below cover only this iteration's run.
        m_unit.m_writes.clear();
        WhenDialog(press);
        std::string question;
        WhenBox([&](QMessageBox* box) {
            question = box->text().toStdString();
            box->button(QMessageBox::Ok)->click();
        });
        m_dlg.SetView(&m_view);
        m_dlg.DoModal();
        // Dropping the watchers after each run keeps a watcher that never fired from acting on the
        // next iteration's dialog or box.
        m_watchers.clear();
        EXPECT_EQ(question, "Are you sure you will stop transmitting?");
        EXPECT_EQ(m_dlg.m_result, FlashResult::Stopped);
        // A single write means the stop took effect before any further packet was sent.
        EXPECT_EQ(m_unit.m_writes.size(), 1u); // the vector page packet only
    }
}

struct ProtectionCase {
    const char* name;
    // An empty optional means the case presses Esc in the edit box instead of typing.
    std::optional<std::string> typed; // nullopt: Esc
    const char* message;              // nullptr: none
    QMessageBox::Icon icon;
    // The expected check state of the Protection menu item after the case has run.
    int checkAfter;
};

TEST_F(QtDialogsTest, TheProtectionPasswordIsTypedMaskedAndTheCheckMarkFollows) {
    // Protection starts on, so ID_PROTECTION opens the password dialog to turn it off.
    g_protectFilter = 1;
    const ProtectionCase cases[] = {
        {"wrong case", "tavrik", "Error password!", QMessageBox::Critical, 1},
        {"Esc", std::nullopt, nullptr, QMessageBox::NoIcon, 1},
        {"right", "TAVRIK", "Declassify the protection mode!", QMessageBox::Information, 0},
    };
    for (const ProtectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The "?" start value tells a dialog that was never seen apart from one whose edit box was
        // empty.
        std::string editAtOpen = "?";
        WhenDialog([&](QDialog* window) {
            EXPECT_EQ(window->windowTitle(), "Password");
            EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
            ExpectTidy(window);
            // The edit box must already hold the focus when the dialog opens; ASSERT_NE ends only
            // this lambda.
            auto* edit = qobject_cast<QLineEdit*>(window->focusWidget());
            ASSERT_NE(edit, nullptr) << "the edit box has the focus";
            editAtOpen = edit->text().toStdString();
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
            if (!c.typed) {
                QTest::keyClick(edit, Qt::Key_Escape);
                return;
            }
            QTest::keyClicks(edit, QString::fromStdString(*c.typed));
            // The display text of a masked edit box must not contain the typed characters.
            EXPECT_EQ(edit->displayText().toStdString().find(*c.typed), std::string::npos);
            // The password dialog's button is looked up by the IDC_STOP id.
            QTest::mouseClick(Control<QPushButton>(m_view.m_passwordDlg, IDC_STOP), Qt::LeftButton);
        });
        std::string message;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        WhenBox([&](QMessageBox* box) {
            message = box->text().toStdString();
            icon = box->icon();
            box->button(QMessageBox::Ok)->click();
        });
        // The command runs the password dialog modally and then any outcome box; both watchers act
        // from inside those loops.
        m_view.OnCommand(ID_PROTECTION);
        m_watchers.clear();
        // Each opening starts with an empty edit box, so nothing typed in an earlier case is
        // carried over.
        EXPECT_EQ(editAtOpen, "");
        EXPECT_EQ(message, c.message ? c.message : "");
        EXPECT_EQ(icon, c.icon);
        CCmdUI ui;
        m_view.OnUpdateCommandUI(ID_PROTECTION, &ui);
        EXPECT_EQ(ui.m_check, c.checkAfter);
    }
    // Only the right password turns the global off.
    EXPECT_EQ(g_protectFilter, 0);

    // On again: the question, answered OK, brings the check mark back.
    WhenBox([](QMessageBox* box) {
        EXPECT_EQ(box->text(), "Are you sure you will start protection mode?");
        box->button(QMessageBox::Ok)->click();
    });
    // With protection off, the same command asks the question shown above instead of opening the
    // password dialog.
    m_view.OnCommand(ID_PROTECTION);
    CCmdUI ui;
    m_view.OnUpdateCommandUI(ID_PROTECTION, &ui);
    EXPECT_EQ(ui.m_check, 1);
    // Sets the global back to 1 once the checks are done.
    g_protectFilter = 1;
}

} // namespace
