/*
 * Drives RunProtectionCommand through the headless host and the scripted prompter. When the mode
 * is on, the command opens the password dialog, and only the exact password clears both the
 * caller's flag and the global g_protectFilter. When the mode is off, it asks the start question,
 * and IDOK sets both back to 1. ProtectionOpenTest shows that the filter acts only at the next
 * OnOpenDocument: with it at 1, the 0xFA00 record is dropped from the blocks.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "image/ProtectFilter.h"
#include "image/VennixDoc.h"
#include "platform/HeadlessHost.h"
#include "platform/Resource.h"
#include "platform/ScriptedPrompter.h"
#include "protection/PasswordDlg.h"
#include "protection/ProtectionMode.h"
#include "support/HeadlessRig.h"
#include "support/TempDir.h"

namespace {

class ProtectionTest : public ::testing::Test, protected HeadlessRig {
  protected:
    // g_protectFilter is global, so it is reset on both sides of each test, leaving no test
    // dependent on another's outcome.
    void SetUp() override { g_protectFilter = 1; }
    void TearDown() override { g_protectFilter = 1; }

    // The user types `text` and clicks OK; std::nullopt closes the box instead.
    void WillType(std::optional<std::string> text) {
        // The action is scheduled before the command runs and fires inside the dialog's modal
        // wait, so it reads the edit box as the user would see it when the box opens.
        m_host.After(0, [this, text] {
            m_editOnOpen.push_back(m_host.Text(IDC_PASSWORD));
            if (text) {
                m_host.Type(IDC_PASSWORD, *text);
                // IDC_STOP is the button that confirms the typed password in this dialog.
                m_host.Click(IDC_STOP);
            } else {
                m_host.Escape();
            }
        });
    }

    CPasswordDlg m_dlg;
    // Starts with the mode on, matching the filter set in SetUp.
    int m_protectionOn = 1;
    std::vector<std::string> m_editOnOpen;
};

TEST_F(ProtectionTest, OnlyTheExactPasswordEndsTheMode) {
    struct Case {
        std::optional<std::string> typed;
        int protectionOn;
        int filter;
        std::vector<std::string> messages;
    };
    // Only the exact password ends the mode. A change of case, a leading or trailing space, a
    // missing letter or an empty entry each keep both flags at 1 and show the error, and closing
    // the box shows nothing.
    const Case cases[] = {
        {"TAVRIK", 0, 0, {"Declassify the protection mode!"}},
        {"tavrik", 1, 1, {"Error password!"}},
        {"TAVRIK ", 1, 1, {"Error password!"}},
        {" TAVRIK", 1, 1, {"Error password!"}},
        {"TAVRI", 1, 1, {"Error password!"}},
        {"", 1, 1, {"Error password!"}},
        {std::nullopt, 1, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.value_or("<closed>"));
        // Both flags and the message log are reset for each case, so every attempt starts with the
        // mode on.
        g_protectFilter = 1;
        m_protectionOn = 1;
        m_prompter.m_messages.clear();
        WillType(c.typed);
        RunProtectionCommand(m_protectionOn, m_dlg);
        EXPECT_EQ(m_protectionOn, c.protectionOn);
        EXPECT_EQ(g_protectFilter, c.filter);
        EXPECT_EQ(m_prompter.Texts(), c.messages);
    }
    // The edit box was empty at every open, also after a wrong attempt.
    EXPECT_EQ(m_editOnOpen, std::vector<std::string>(std::size(cases), ""));
}

TEST_F(ProtectionTest, MessageTypesAndOrderOfTheRightPassword) {
    m_prompter.m_onShow = [&](const ScriptedPrompter::Message& m) {
        if (m.text != "Declassify the protection mode!")
            return;
        // Both flags are already cleared when the note shows.
        EXPECT_EQ(m_protectionOn, 0);
        EXPECT_EQ(g_protectFilter, 0);
    };
    WillType("TAVRIK");
    RunProtectionCommand(m_protectionOn, m_dlg);
    WillType("wrong");
    m_protectionOn = 1;
    RunProtectionCommand(m_protectionOn, m_dlg);
    // Exactly two messages appear: the note for the right password and the error for the wrong
    // one. The mode is on both times, so no start question is asked.
    ASSERT_EQ(m_prompter.m_messages.size(), 2u);
    EXPECT_EQ(m_prompter.m_messages[0].type, MB_ICONINFORMATION);
    EXPECT_EQ(m_prompter.m_messages[1].type, MB_ICONSTOP);
}

TEST_F(ProtectionTest, EnterConfirmsWithTheTypedText) {
    m_host.After(0, [this] {
        m_host.Type(IDC_PASSWORD, "TAVRIK");
        m_host.Click(IDOK); // the default button's action
    });
    RunProtectionCommand(m_protectionOn, m_dlg);
    // Confirming through IDOK ends the mode just as IDC_STOP does.
    EXPECT_EQ(m_protectionOn, 0);
}

TEST_F(ProtectionTest, TheModeAndTheFilterGoTogetherThroughEveryTransition) {
    // Each step: what the user does, then the mode and the filter it leaves.
    struct Step {
        const char* action;
        std::optional<std::string> typed; // for the password prompt
        int answer;                       // for the start question
        int protectionOn;
        int filter;
        const char* lastMessage;
    };
    // The mode flips off, stays off on Cancel, turns on with OK, survives a wrong password, and
    // flips off and on once more. The filter follows the mode at every step.
    const Step steps[] = {
        {"right password", "TAVRIK", 0, 0, 0, "Declassify the protection mode!"},
        {"start cancelled", std::nullopt, IDCANCEL, 0, 0,
         "Are you sure you will start protection mode?"},
        {"started again", std::nullopt, IDOK, 1, 1, "Are you sure you will start protection mode?"},
        {"wrong password", "wrong", 0, 1, 1, "Error password!"},
        {"right password again", "TAVRIK", 0, 0, 0, "Declassify the protection mode!"},
        {"started once more", std::nullopt, IDOK, 1, 1,
         "Are you sure you will start protection mode?"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.action);
        // With the mode on, the step scripts the password dialog. With it off, it answers the
        // start question from the script.
        if (m_protectionOn)
            WillType(s.typed);
        else
            m_prompter.Answer({s.answer});
        RunProtectionCommand(m_protectionOn, m_dlg);
        EXPECT_EQ(m_protectionOn, s.protectionOn);
        EXPECT_EQ(g_protectFilter, s.filter);
        ASSERT_FALSE(m_prompter.m_messages.empty());
        EXPECT_EQ(m_prompter.m_messages.back().text, s.lastMessage);
    }
}

} // namespace

namespace {

// An open after the password keeps the window's records; the image built before it
// stays as it was, and after starting the mode again the next open filters them again.
class ProtectionOpenTest : public ::testing::Test, protected HeadlessRig {
  protected:
    // Writes two records, at 0x8000 and 0xFA00, each holding 32 bytes of 0xAA.
    void SetUp() override {
        g_protectFilter = 1;
        const std::string data(64, 'A'); // 32 bytes
        // Each record's six address digits are split across two inserts: "0080" + "00" gives
        // 008000, and "00FA" + "00" gives 00FA00.
        std::ofstream("fw.s2") << "S00600004844521B\n"
                               << "S2240080"
                               << "00" << data << "00\n"
                               << "S22400FA"
                               << "00" << data << "00\n"
                               << "S804008000FB\n";
    }
    void TearDown() override { g_protectFilter = 1; }
    // Lists each block's start address, in block order, as built by the last open.
    std::vector<int> Addresses() const {
        std::vector<int> a;
        for (const ImageBlock& b : m_doc.m_blocks)
            a.push_back(b.m_address);
        return a;
    }

    TempCwd m_cwd;
    CPasswordDlg m_dlg;
    CVennixDoc m_doc;
};

TEST_F(ProtectionOpenTest, ThePasswordActsAtTheNextOpenOnly) {
    int protectionOn = 1;
    // With the filter at 1, the 0xFA00 record is removed, leaving one block.
    ASSERT_TRUE(m_doc.OnOpenDocument("fw.s2"));
    EXPECT_EQ(Addresses(), std::vector<int>{0x8000});

    m_host.After(0, [this] {
        m_host.Type(IDC_PASSWORD, "TAVRIK");
        m_host.Click(IDC_STOP);
    });
    RunProtectionCommand(protectionOn, m_dlg);
    EXPECT_EQ(Addresses(), std::vector<int>{0x8000}); // not rebuilt
    ASSERT_TRUE(m_doc.OnOpenDocument("fw.s2"));
    // With the filter at 0, both records make blocks.
    EXPECT_EQ(Addresses(), (std::vector<int>{0x8000, 0xFA00}));

    m_prompter.Answer({IDOK});
    // The scripted IDOK answers the start question, since the mode was off.
    RunProtectionCommand(protectionOn, m_dlg); // the mode is on again ...
    EXPECT_EQ(protectionOn, 1);
    EXPECT_EQ(Addresses(), (std::vector<int>{0x8000, 0xFA00})); // not rebuilt
    ASSERT_TRUE(m_doc.OnOpenDocument("fw.s2"));
    EXPECT_EQ(Addresses(), std::vector<int>{0x8000}); // ... and so is the filter
}

} // namespace
