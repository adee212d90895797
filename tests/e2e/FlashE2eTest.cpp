// End to end: the handshake and transfer dialogs on the real clock, through the real
// SerialPort, against vennix-unit-sim on a pseudo-terminal. The unit's memory, saved
// by the simulator as S-records, must equal the image that was sent.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "UnitSim.h"
#include "flash/HandshakeDlg.h"
#include "flash/TransferDlg.h"
#include "flash/VennixView.h"
#include "platform/HeadlessHost.h"
#include "platform/MessageBox.h"
#include "platform/ScriptedPrompter.h"
#include "realtime/RealClock.h"
#include "serial/PortDevices.h"
#include "serial/SerialPort.h"
#include "support/Files.h"
#include "support/Packets.h"
#include "support/TempDir.h"

namespace {

// A temporary working directory holds tmp.bin, the simulator's memory.s2 and its report.txt. The
// prompter gathers the messages of both dialogs.
class FlashE2eTest : public ::testing::Test {
  protected:
    // Port 0 is unmapped again, so no later test opens the pty of a simulator that has ended.
    void TearDown() override { SetPortDevice(0, ""); }

    // Handshake at 2400 baud, then the transfer at 9600, as a flash command runs them.
    // Returns the messages shown.
    std::vector<std::string> Flash(UnitSim& sim, CTransferDlg& transfer) {
        // Port 0 is mapped to the simulator's pty, so each Open(0, ...) below reaches the
        // simulator.
        SetPortDevice(0, sim.SlavePath());
        RealClock clock;
        HeadlessHost host(clock);
        // The host and the prompter are installed only for this scope, so both dialogs run modally
        // on the real clock and no message blocks.
        ScopedDialogHost installedHost(host);
        ScopedPrompter installedPrompter(m_prompter);
        SerialPort port;
        CVennixView view;
        view.SetPort(&port);

        // Open returns 1 on success. The handshake and the transfer each get their own opening,
        // which differ only in the second argument.
        EXPECT_EQ(port.Open(0, 4, 0, 1, 0), 1);
        CHandshakeDlg handshake;
        handshake.SetView(&view);
        handshake.DoModal();
        EXPECT_EQ(handshake.m_acknowledged, 1);
        EXPECT_EQ(handshake.m_accepted, 1);
        port.Close();
        // Without an acknowledged handshake the transfer is skipped, and the messages shown so far
        // are returned so that the caller's comparison fails with them.
        if (handshake.m_acknowledged != 1)
            return m_prompter.Texts();

        EXPECT_EQ(port.Open(0, 6, 0, 1, 0), 1);
        transfer.SetView(&view);
        transfer.DoModal();
        port.Close();
        // After the transfer, the image is released whatever its outcome.
        EXPECT_EQ(view.m_pImage, nullptr);
        return m_prompter.Texts();
    }

    TempCwd m_cwd;
    ScriptedPrompter m_prompter;
};

struct E2eCase {
    const char* name;
    std::vector<std::string> faults;
    // The m_nRetries value expected after the flash.
    int retries;
};

TEST_F(FlashE2eTest, TheUnitsMemoryEqualsTheImageSent) {
    const std::vector<E2eCase> cases{
        {"clean line", {}, 0},
        {"one corrupted echo, recovered", {"--corrupt-echo", "2"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // m_prompter outlives the loop, so it is emptied before each case.
        m_prompter.m_messages.clear();
        // 512 is 0x200, so the second packet continues right after the first; the third lies below
        // both.
        const std::vector<Bytes> packets{MakePacket(0x018000, Pattern(512, 3, 7)),
                                         MakePacket(0x018200, Pattern(192, 9, 7)),
                                         MakePacket(0x00C000, Pattern(64, 5, 7))};
        WriteFile("tmp.bin", Concat(packets));

        // --memory-out makes the simulator save the unit's memory as S-records, read by
        // ReadS2Memory below; --report sends its report to report.txt.
        std::vector<std::string> options{"--no-pace",  "--memory-out", "memory.s2", "--report",
                                         "report.txt", "--timeout",    "30"};
        options.insert(options.end(), c.faults.begin(), c.faults.end());
        UnitSim sim(options);
        // An empty path means the simulator printed no slave path within the 10 s that UnitSim
        // allows.
        ASSERT_FALSE(sim.SlavePath().empty());

        CTransferDlg transfer;
        EXPECT_EQ(Flash(sim, transfer), std::vector<std::string>{"Transmittance completed!"});
        EXPECT_EQ(transfer.m_nRetries, c.retries);
        ASSERT_EQ(sim.Wait(std::chrono::seconds(10)), 0) << ReadFile("report.txt");

        const auto memory = ReadS2Memory("memory.s2");
        // For these packets imageBytes ends at 512 + 192 + 64 = 768, so the memory map must hold
        // 1024 bytes.
        std::size_t imageBytes = 0;
        for (const auto& p : packets) {
            // A packet header holds the 24-bit address in bytes 2 to 4, high byte first. For
            // 0x018200 these are 01 82 00, and the data starts at byte 7.
            const std::uint32_t address = p[2] << 16 | p[3] << 8 | p[4];
            for (std::size_t i = 7; i < p.size(); ++i, ++imageBytes) {
                const auto it = memory.find(address + static_cast<std::uint32_t>(i - 7));
                ASSERT_NE(it, memory.end());
                ASSERT_EQ(it->second, p[i]) << std::hex << address + i - 7;
            }
        }
        // Besides the image, only the vector page (0xFF00..0xFFFF) was written.
        EXPECT_EQ(memory.size(), imageBytes + 256);
        const std::string report = ReadFile("report.txt");
        EXPECT_EQ(report.find("VIOLATION"), std::string::npos) << report;
        EXPECT_NE(report.find("end packet"), std::string::npos) << report;
        // "retransmission 1" must be in the report exactly when a retry is expected.
        EXPECT_EQ(report.find(": retransmission 1") != std::string::npos, c.retries > 0) << report;
    }
}

} // namespace
