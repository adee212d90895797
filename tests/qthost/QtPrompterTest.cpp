// AfxMessageBox on the desktop: caption, icon and buttons by type, the Esc answer,
// the parent that keeps the box above the running dialog, and the detailed text.
#include <gtest/gtest.h>

#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <QtTest/QTest>

#include "QtRig.h"
#include "platform/Dialog.h"

namespace {

struct BoxCase {
    const char* name;
    unsigned type;
    QMessageBox::Icon icon;
    std::vector<QMessageBox::StandardButton> buttons;
    // The answer expected when Esc closes the box.
    int onEscape;
};

class QtPrompterTest : public ::testing::Test, protected QtRig {
  protected:
    // Shows `text` and returns the answer after `answer` acted on the open box.
    int Show(const std::string& text, unsigned type, std::function<void(QMessageBox*)> answer,
             const std::string& details = {}) {
        // The box's state is read when the watcher sees it open, before `answer` acts and closes
        // it, since AfxMessageBox blocks until then.
        WhenBox([this, answer](QMessageBox* box) {
            m_caption = box->windowTitle().toStdString();
            m_text = box->text().toStdString();
            m_icon = box->icon();
            m_details = box->detailedText().toStdString();
            m_parent = box->parentWidget();
            m_buttons.clear();
            for (QAbstractButton* b : box->buttons())
                m_buttons.push_back(box->standardButton(b));
            answer(box);
        });
        return AfxMessageBox(text, type, details);
    }

    std::string m_caption, m_text, m_details;
    QMessageBox::Icon m_icon = QMessageBox::NoIcon;
    QWidget* m_parent = nullptr;
    std::vector<QMessageBox::StandardButton> m_buttons;
};

TEST_F(QtPrompterTest, IconButtonsAndEscapeFollowTheType) {
    const BoxCase cases[] = {
        {"stop", MB_ICONSTOP, QMessageBox::Critical, {QMessageBox::Ok}, IDOK},
        {"information", MB_ICONINFORMATION, QMessageBox::Information, {QMessageBox::Ok}, IDOK},
        {"no icon named", MB_OK, QMessageBox::Warning, {QMessageBox::Ok}, IDOK},
        {"question",
         MB_OKCANCEL,
         QMessageBox::Warning,
         {QMessageBox::Ok, QMessageBox::Cancel},
         IDCANCEL},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int answer =
            Show("Process over time!\nCheck if UPS is power on or RS232 serial "
                 "cable is connected!",
                 c.type, [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
        // Esc gives IDOK when OK is the only button and IDCANCEL when the box also has Cancel.
        EXPECT_EQ(answer, c.onEscape);
        EXPECT_EQ(m_caption, "Vennix");
        EXPECT_EQ(
            m_text,
            "Process over time!\nCheck if UPS is power on or RS232 serial cable is connected!");
        EXPECT_EQ(m_icon, c.icon);
        // Sorting removes the platform's button order from the comparison; the expected lists are
        // written in enum order.
        std::sort(m_buttons.begin(), m_buttons.end());
        EXPECT_EQ(m_buttons, c.buttons);
    }
}

TEST_F(QtPrompterTest, OnlyOkAnswersAQuestionWithIdok) {
    EXPECT_EQ(Show("Are you sure you will stop transmitting?", MB_OKCANCEL,
                   [](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); }),
              IDOK);
    EXPECT_EQ(Show("Are you sure you will stop transmitting?", MB_OKCANCEL,
                   [](QMessageBox* box) { box->button(QMessageBox::Cancel)->click(); }),
              IDCANCEL);
    // Enter answers with OK, the box's default button.
    EXPECT_EQ(Show("Are you sure you will stop transmitting?", MB_OKCANCEL,
                   [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }),
              IDOK);
}

TEST_F(QtPrompterTest, AReasonGoesToTheDetailsAndTheMessageStaysAsItIs) {
    Show(
        "Fail to open communication port 1! Please try again.", MB_OK,
        [](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); },
        "/dev/ttyS0: Permission denied");
    EXPECT_EQ(m_text, "Fail to open communication port 1! Please try again.");
    EXPECT_EQ(m_details, "/dev/ttyS0: Permission denied");

    // The reason set here is expected on the next box only, as the third box shows.
    m_prompter.SetDetails("Recv.txt: No space left on device");
    Show("Fail to write Recv.txt file!", MB_OK,
         [](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
    EXPECT_EQ(m_details, "Recv.txt: No space left on device");
    Show("Fail to close Recv.txt file!", MB_OK,
         [](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
    EXPECT_EQ(m_details, ""); // the reason was for one box only
}

// A dialog that shows a message from its first tick and then ends.
class BoxDlg : public CDialog {
  public:
    BoxDlg() : CDialog(kTemplate) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // A 10 ms timer makes the box open from inside the dialog's running event loop.
        SetTimer(0, 10);
        return TRUE;
    }
    void OnTimer(unsigned) override {
        // The timer is killed first so it cannot fire again while the box's nested loop runs.
        KillTimer(0);
        AfxMessageBox("Response error!", MB_ICONSTOP);
        OnCancel();
    }
    static inline const DialogTemplate kTemplate{135, "Please wait a moment...", 104, 45, false,
                                                 {}};
};

TEST_F(QtPrompterTest, ABoxStaysAboveTheRunningDialogOrElseTheMainWindow) {
    QWidget mainWindow;
    // With no dialog running, the box is expected to take the main window as its parent.
    m_prompter.SetMainWindow(&mainWindow);
    Show("Transmittance completed!", MB_ICONINFORMATION,
         [](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
    EXPECT_EQ(m_parent, &mainWindow);

    BoxDlg dlg;
    QWidget* dialogWindow = nullptr;
    WhenBox([&](QMessageBox* box) {
        m_parent = box->parentWidget();
        // The dialog's window is read while the box is open, when the dialog is still running.
        dialogWindow = m_host.Window(dlg);
        box->button(QMessageBox::Ok)->click();
    });
    dlg.DoModal();
    ASSERT_NE(dialogWindow, nullptr);
    EXPECT_EQ(m_parent, dialogWindow);
}

} // namespace

namespace {

// A dialog that asks a question from its first tick and is ended by another timer
// while the question is open, as a transfer's time-out may end it under its stop
// question.
class EndedUnderItsBoxDlg : public CDialog {
  public:
    EndedUnderItsBoxDlg() : CDialog(BoxDlg::kTemplate) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // Timer 0 asks the question after 10 ms; timer 1 fires at 60 ms while the question's loop
        // is still running and ends the dialog.
        SetTimer(0, 10);
        SetTimer(1, 60);
        return TRUE;
    }
    void OnTimer(unsigned id) override {
        // Each timer is killed when it fires, so neither repeats.
        KillTimer(id);
        if (id == 0)
            m_answer = AfxMessageBox("Are you sure you will stop transmitting?", MB_OKCANCEL);
        else
            OnCancel();
    }
    int m_answer = 0;
};

TEST_F(QtPrompterTest, ABoxOutlivesTheDialogThatEndedUnderIt) {
    EndedUnderItsBoxDlg dlg;
    bool endedWithBoxVisible = false;
    WhenBox([&](QMessageBox* box) {
        // 150 ms after the box appears, well after the 60 ms end, the dialog must have stopped
        // while the box is still visible; only then is OK clicked.
        QTimer::singleShot(150, box, [&dlg, box, &endedWithBoxVisible] {
            endedWithBoxVisible = !dlg.IsRunning() && box->isVisible();
            box->button(QMessageBox::Ok)->click();
        });
    });
    dlg.DoModal();
    EXPECT_TRUE(endedWithBoxVisible);
    // The answer still reaches the dialog's member although the dialog ended under the box.
    EXPECT_EQ(dlg.m_answer, IDOK);
}

} // namespace
