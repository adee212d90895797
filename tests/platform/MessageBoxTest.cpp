/*
 * Checks how AfxMessageBox routes through the installed prompter. ScriptedPrompter records every
 * box and answers only OK/Cancel questions from its script. StderrPrompter prints each text with a
 * caption prefix and gives a fixed answer. With nothing installed, a message box or a modal dialog
 * stops the process with a message, and a reason is carried apart from the message text.
 */
#include <gtest/gtest.h>

#include "platform/Dialog.h"
#include "platform/MessageBox.h"
#include "platform/ScriptedPrompter.h"

TEST(MessageBoxTest, ScriptedAnswersOnlyApplyToQuestions) {
    ScriptedPrompter prompter;
    ScopedPrompter installed(prompter);
    // There is one scripted answer. The information box gets IDOK without using it, the first
    // question takes it, and the second finds the script empty and gets IDCANCEL.
    prompter.Answer({IDOK});
    EXPECT_EQ(AfxMessageBox("note", MB_ICONINFORMATION), IDOK);
    EXPECT_EQ(AfxMessageBox("sure?", MB_OKCANCEL), IDOK);
    EXPECT_EQ(AfxMessageBox("sure again?", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(prompter.m_messages,
              (std::vector<ScriptedPrompter::Message>{{"note", MB_ICONINFORMATION},
                                                      {"sure?", MB_OKCANCEL},
                                                      {"sure again?", MB_OKCANCEL}}));
}

TEST(MessageBoxTest, StderrPrompterPrintsWithTheCaption) {
    StderrPrompter prompter(IDOK);
    ScopedPrompter installed(prompter);
    testing::internal::CaptureStderr();
    EXPECT_EQ(AfxMessageBox("Error password!", MB_ICONSTOP), IDOK);
    EXPECT_EQ(AfxMessageBox("Are you sure?", MB_OKCANCEL), IDOK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Vennix: Error password!\nVennix: Are you sure?\n");
}

// A message or a dialog with nothing installed to show it must not be answered by a
// silent default (a question answered for the user could go on to flash a unit).
TEST(MessageBoxDeathTest, NothingInstalledIsAProgrammingError) {
    // The threadsafe style re-runs the test binary for each death statement instead of forking the
    // current process state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(AfxMessageBox("Are you sure you will stop transmitting?", MB_OKCANCEL),
                 "no prompter installed");
    const DialogTemplate tmpl{999, "Test", 100, 50, false, {}};
    CDialog dlg(tmpl);
    EXPECT_DEATH(dlg.DoModal(), "no dialog host installed");
}

// The buttons decide whether a box is a question, whatever icon it carries.
TEST(MessageBoxTest, AnIconDoesNotChangeWhetherABoxAsks) {
    struct Case {
        unsigned type;
        int answer; // with the question answer IDCANCEL
    };
    // A box without MB_OKCANCEL gives IDOK whatever its icon, and one with it gives the configured
    // IDCANCEL.
    const Case cases[] = {{MB_ICONSTOP, IDOK},
                          {MB_ICONINFORMATION, IDOK},
                          {MB_OKCANCEL | MB_ICONSTOP, IDCANCEL},
                          {MB_OKCANCEL | MB_ICONINFORMATION, IDCANCEL}};
    StderrPrompter console(IDCANCEL);
    ScriptedPrompter scripted;
    scripted.m_defaultAnswer = IDCANCEL;
    // Captured so the console prompter's lines stay out of the test log; the captured text is
    // discarded.
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(console.Show("text", c.type), c.answer);
        EXPECT_EQ(scripted.Show("text", c.type), c.answer);
    }
    testing::internal::GetCapturedStderr();
}

TEST(MessageBoxTest, AReasonTravelsBesideTheMessageNeverInsideIt) {
    ScriptedPrompter scripted;
    {
        ScopedPrompter installed(scripted);
        // The third argument is the reason, which is recorded in its own field.
        AfxMessageBox("Fail to build Recv.txt file!", MB_OK, "Recv.txt: Permission denied");
        AfxMessageBox("Error password!", MB_ICONSTOP, "");
    }
    EXPECT_EQ(scripted.m_messages,
              (std::vector<ScriptedPrompter::Message>{
                  {"Fail to build Recv.txt file!", MB_OK, "Recv.txt: Permission denied"},
                  {"Error password!", MB_ICONSTOP}}));

    StderrPrompter prompter(IDOK);
    ScopedPrompter installed(prompter);
    testing::internal::CaptureStderr();
    // The reason is printed on its own indented line, in parentheses, after the message.
    AfxMessageBox("Fail to build Recv.txt file!", MB_OK, "Recv.txt: Permission denied");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Vennix: Fail to build Recv.txt file!\n  (Recv.txt: Permission denied)\n");
}
