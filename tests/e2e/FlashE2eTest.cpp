// End to end: the handshake and transfer dialogs on the real clock, through the real
// SerialPort, against vennix-unit-sim on a pseudo-terminal. The unit's memory, saved
// by the simulator as S-records, must equal the image that was sent.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "UnitSim.h"
#include "flash/HandshakeDlg.h"
#include "flash/TransferDlg.h"
#include "flash/VennixView.h"
#include "platform/HeadlessHost.h"
#include "platform/MessageBox.h"
#include "platform/ScriptedPrompter.h"
#include "serial/PortDevices.h"
#include "serial/SerialPort.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Packet(std::uint32_t address, int n, std::uint8_t seed) {
    Bytes p{static_cast<std::uint8_t>((n + 7) >> 8),
            static_cast<std::uint8_t>(n + 7),
            static_cast<std::uint8_t>(address >> 16),
            static_cast<std::uint8_t>(address >> 8),
            static_cast<std::uint8_t>(address),
            static_cast<std::uint8_t>(n >> 8),
            static_cast<std::uint8_t>(n)};
    for (int i = 0; i < n; ++i)
        p.push_back(static_cast<std::uint8_t>(seed + 7 * i));
    return p;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FlashE2eTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_previous = std::filesystem::current_path();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vennix-e2e-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        std::filesystem::current_path(m_dir);
    }
    void TearDown() override {
        SetPortDevice(0, "");
        std::filesystem::current_path(m_previous);
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    // Handshake at 2400 baud, then the transfer at 9600, as a flash command runs them.
    // Returns the messages shown.
    std::vector<std::string> Flash(UnitSim& sim, CTransferDlg& transfer) {
        SetPortDevice(0, sim.SlavePath());
        RealClock clock;
        HeadlessHost host(clock);
        ScopedDialogHost installedHost(host);
        ScopedPrompter installedPrompter(m_prompter);
        SerialPort port;
        CVennixView view;
        view.SetPort(&port);

        EXPECT_EQ(port.Open(0, 4, 0, 1, 0), 1);
        CHandshakeDlg handshake;
        handshake.SetView(&view);
        handshake.DoModal();
        EXPECT_EQ(handshake.m_acknowledged, 1);
        EXPECT_EQ(handshake.m_accepted, 1);
        port.Close();
        if (handshake.m_acknowledged != 1)
            return m_prompter.Texts();

        EXPECT_EQ(port.Open(0, 6, 0, 1, 0), 1);
        transfer.SetView(&view);
        transfer.DoModal();
        port.Close();
        EXPECT_EQ(view.m_pImage, nullptr);
        return m_prompter.Texts();
    }

    std::filesystem::path m_previous;
    std::filesystem::path m_dir;
    ScriptedPrompter m_prompter;
};

struct E2eCase {
    const char* name;
    std::vector<std::string> faults;
    int retries;
};

TEST_F(FlashE2eTest, TheUnitsMemoryEqualsTheImageSent) {
    const std::vector<E2eCase> cases{
        {"clean line", {}, 0},
        {"one corrupted echo, recovered", {"--corrupt-echo", "2"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_prompter.m_messages.clear();
        const std::vector<Bytes> packets{Packet(0x018000, 512, 3), Packet(0x018200, 192, 9),
                                         Packet(0x00C000, 64, 5)};
        Bytes image;
        for (const auto& p : packets)
            image.insert(image.end(), p.begin(), p.end());
        std::ofstream("tmp.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()),
                   static_cast<std::streamsize>(image.size()));

        std::vector<std::string> options{"--no-pace",  "--memory-out", "memory.s2", "--report",
                                         "report.txt", "--timeout",    "30"};
        options.insert(options.end(), c.faults.begin(), c.faults.end());
        UnitSim sim(options);
        ASSERT_FALSE(sim.SlavePath().empty());

        CTransferDlg transfer;
        EXPECT_EQ(Flash(sim, transfer), std::vector<std::string>{"Transmittance completed!"});
        EXPECT_EQ(transfer.m_nRetries, c.retries);
        ASSERT_EQ(sim.Wait(std::chrono::seconds(10)), 0) << ReadText("report.txt");

        const auto memory = ReadS2Memory("memory.s2");
        std::size_t imageBytes = 0;
        for (const auto& p : packets) {
            const std::uint32_t address = p[2] << 16 | p[3] << 8 | p[4];
            for (std::size_t i = 7; i < p.size(); ++i, ++imageBytes) {
                const auto it = memory.find(address + static_cast<std::uint32_t>(i - 7));
                ASSERT_NE(it, memory.end());
                ASSERT_EQ(it->second, p[i]) << std::hex << address + i - 7;
            }
        }
        // Besides the image, only the vector page (0xFF00..0xFFFF) was written.
        EXPECT_EQ(memory.size(), imageBytes + 256);
        const std::string report = ReadText("report.txt");
        EXPECT_EQ(report.find("VIOLATION"), std::string::npos) << report;
        EXPECT_NE(report.find("end packet"), std::string::npos) << report;
        EXPECT_EQ(report.find(": retransmission 1") != std::string::npos, c.retries > 0) << report;
    }
}

} // namespace
