/*
 * Checks the receive log Recv.txt, which the transfer dialog keeps of the bytes the unit echoed.
 * It checks the layout: a hexadecimal running-count label before every 16 bytes, with the count
 * running across the whole transfer. It also checks what each log failure shows and what it leaves
 * behind. TestTransferDlg exposes the log calls and, through m_faults, can fail a chosen write or
 * the close while it counts writes and closes. Writes are numbered from 0, and the first label is
 * write 0. The format test reuses one dialog; the other tests run whole transfers through
 * TransferRig.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TransferRig.h"
#include "support/Bytes.h"
#include "support/Files.h"
#include "support/Packets.h"
#include "support/TempDir.h"

namespace {

class ReceiveLogTest : public ::testing::Test {
  protected:
    // Members are built in declaration order. The temp directory becomes current before any file
    // is made, and m_installed refers to m_prompter, so it comes after it.
    TempCwd m_cwd;
    ScriptedPrompter m_prompter;
    ScopedPrompter m_installed{m_prompter};
    TestTransferDlg m_dlg;
};

struct FormatCase {
    const char* name;
    std::vector<Bytes> batches;
    std::string text;
};

TEST_F(ReceiveLogTest, SixteenBytesALineUnderTheRunningCount) {
    // Each label is "<%05x> " of the bytes logged so far, in hex. After 16 bytes comes a newline
    // and the label 00010, even when no byte follows.
    const std::vector<FormatCase> cases{
        {"nothing logged", {}, "<00000> "},
        {"18 bytes",
         {Pattern(18, 1)},
         "<00000> 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10\n<00010> 11 12 "},
        {"exactly 16 bytes",
         {Pattern(16, 0xf0)},
         "<00000> f0 f1 f2 f3 f4 f5 f6 f7 f8 f9 fa fb fc fd fe ff\n<00010> "},
        {"a line holds the end of one batch and the start of the next",
         {Pattern(10, 1), Pattern(10, 0xa0)},
         "<00000> 01 02 03 04 05 06 07 08 09 0a a0 a1 a2 a3 a4 a5\n<00010> a6 a7 a8 a9 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reopening starts the file and the count over, so each case's file holds only its own
        // text.
        ASSERT_TRUE(m_dlg.OpenLog());
        for (const auto& b : c.batches)
            ASSERT_TRUE(m_dlg.WriteLog(b.data(), static_cast<int>(b.size())));
        m_dlg.CloseLog();
        EXPECT_EQ(ReadFile("Recv.txt"), c.text);
        EXPECT_TRUE(m_prompter.m_messages.empty());
    }
}

TEST_F(ReceiveLogTest, TheCountRunsOverTheWholeTransfer) {
    WriteFile("tmp.bin", Concat({MakePacket(0x8000, 512, 0), MakePacket(0x8200, 64, 0x40)}));
    TransferRig rig;
    rig.Run();
    const std::string log = ReadFile("Recv.txt");
    // 32 full lines of the first echo, then the second echo under label 200.
    const std::size_t at = log.find("\n<00200> 40 41 42");
    ASSERT_NE(at, std::string::npos);
    // The first packet's 512 data bytes run 00 to ff twice, so its echo ends "fe ff" just before
    // label 200.
    EXPECT_EQ(log.substr(at - 5, 5), "fe ff");
    // 512 + 64 = 576 = 0x240, so the file ends on that label.
    EXPECT_EQ(log.substr(log.size() - 9), "\n<00240> ");
    // Label 200 appears once, so the second echo did not restart the count.
    EXPECT_EQ(log.find("<00200>"), at + 1);
}

struct FailureCase {
    const char* name;
    bool directory; // Recv.txt is a directory: the file cannot be created
    LogFaults faults;
    std::vector<std::string> messages;
    bool imagePacketSent;
    bool completed;
    int closes;
};

// Failing the first label counts as failing to build the file, like a path that cannot be created,
// and nothing is sent. A failing data byte stops the transfer after the image packet went out. A
// failing close comes after completion.
TEST_F(ReceiveLogTest, EachLogFailureShowsItsMessageAndTheTransferStillEndsOnce) {
    const std::string completed = "Transmittance completed!";
    const std::vector<FailureCase> cases{
        {"cannot create", true, {}, {"Fail to build Recv.txt file!"}, false, false, 0},
        {"first label fails",
         false,
         {.failWriteAt = 0},
         {"Fail to build Recv.txt file!"},
         false,
         false,
         1},
        {"a byte fails",
         false,
         {.failWriteAt = 20},
         {"Fail to write Recv.txt file!"},
         true,
         false,
         1},
        {"close fails",
         false,
         {.failClose = true},
         {completed, "Fail to close Recv.txt file!"},
         true,
         true,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all also clears the directory that the first case made.
        std::filesystem::remove_all("Recv.txt");
        if (c.directory)
            std::filesystem::create_directory("Recv.txt");
        WriteFile("tmp.bin", MakePacket(0x8000, 64));
        TransferRig rig;
        rig.m_dlg.m_faults = c.faults;
        rig.Run();
        EXPECT_EQ(rig.m_prompter.Texts(), c.messages);
        // Every log failure is a plain MB_OK message; only the completion message has another
        // type.
        for (const auto& m : rig.m_prompter.m_messages) {
            if (m.text != completed) {
                EXPECT_EQ(m.type, MB_OK);
            }
        }
        EXPECT_EQ(!rig.DataWrites().empty(), c.imagePacketSent);
        // Nothing at all is sent when the log cannot be built.
        EXPECT_EQ(rig.m_unit.m_writes.empty(), !c.imagePacketSent);
        EXPECT_EQ(rig.EndPacketSent(), c.completed);
        // 0 closes when the file never opened; otherwise exactly one, whatever failed.
        EXPECT_EQ(rig.m_dlg.m_faults.closes, c.closes);
        EXPECT_EQ(rig.m_view.m_pImage, nullptr);
        EXPECT_EQ(rig.m_dlg.m_pLog, nullptr);
        EXPECT_FALSE(rig.m_dlg.IsRunning());
    }
}

TEST_F(ReceiveLogTest, AWriteFailureLogsNoneOfTheRestOfTheBatch) {
    m_dlg.m_faults.failWriteAt = 3;
    ASSERT_TRUE(m_dlg.OpenLog());
    const Bytes b = Pattern(8, 1);
    // The label is write 0, bytes 01 and 02 are writes 1 and 2, and 03 fails as write 3; the rest
    // of the batch is not tried.
    EXPECT_FALSE(m_dlg.WriteLog(b.data(), 8));
    EXPECT_EQ(m_dlg.m_faults.writes, 4);
    m_dlg.CloseLog();
    EXPECT_EQ(ReadFile("Recv.txt"), "<00000> 01 02 ");
    EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{"Fail to write Recv.txt file!"});
}

} // namespace
