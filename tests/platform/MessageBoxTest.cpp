#include <gtest/gtest.h>

#include "platform/MessageBox.h"
#include "platform/ScriptedPrompter.h"

TEST(MessageBoxTest, ScriptedAnswersOnlyApplyToQuestions) {
    ScriptedPrompter prompter;
    ScopedPrompter installed(prompter);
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

TEST(MessageBoxTest, AReasonTravelsBesideTheMessageNeverInsideIt) {
    ScriptedPrompter scripted;
    {
        ScopedPrompter installed(scripted);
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
    AfxMessageBox("Fail to build Recv.txt file!", MB_OK, "Recv.txt: Permission denied");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Vennix: Fail to build Recv.txt file!\n  (Recv.txt: Permission denied)\n");
}
