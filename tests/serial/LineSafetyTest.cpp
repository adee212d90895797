// A line that fails under the port: a device that goes away, a line that stops taking
// bytes, and the line settings the port found, which it must leave behind. Over a
// pseudo-terminal whose master plays the unit.
#include <gtest/gtest.h>

#include <termios.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "PtyUnit.h"
#include "serial/PortDevices.h"
#include "serial/SerialPort.h"
#include "support/Bytes.h"

namespace {

using namespace std::chrono_literals;

constexpr int kCom1 = 0;

int OpenCom1(SerialPort& port, int stopBits = 0) {
    return port.Open(kCom1, 6, 0, 1, stopBits);
}

class LineSafetyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_unit.Valid());
        SetPortDevice(kCom1, m_unit.SlavePath());
    }
    void TearDown() override { SetPortDevice(kCom1, ""); }

    PtyUnit m_unit;
};

TEST_F(LineSafetyTest, AWriteToAVanishedDeviceFailsAndSaysSo) {
    const Bytes packet = Pattern(519, 3);
    for (const bool readerNoticedFirst : {false, true}) {
        SCOPED_TRACE(readerNoticedFirst ? "the reader saw it go first" : "the write sees it first");
        PtyUnit unit;
        ASSERT_TRUE(unit.Valid());
        SetPortDevice(kCom1, unit.SlavePath());
        SerialPort port;
        ASSERT_EQ(OpenCom1(port), 1);
        ASSERT_EQ(port.Write(packet.data(), 519), 519);
        EXPECT_EQ(unit.Receive(519), packet);
        EXPECT_EQ(port.LineError(), "");

        unit.Disconnect();
        if (readerNoticedFirst) {
            ASSERT_TRUE(WaitUntil([&] { return !port.LineError().empty(); }));
        }
        EXPECT_LT(port.Write(packet.data(), 519), 519);
        const std::string error = port.LineError();
        EXPECT_EQ(error.rfind(unit.SlavePath() + " went away (", 0), 0u) << error;
        EXPECT_EQ(port.Write(packet.data(), 5), 0) << "a gone device takes nothing more";

        // A good Open on a new line starts clean.
        port.Close();
        EXPECT_EQ(port.LineError(), error);
        SetPortDevice(kCom1, m_unit.SlavePath());
        ASSERT_EQ(OpenCom1(port), 1);
        EXPECT_EQ(port.LineError(), "");
        EXPECT_EQ(port.Write(packet.data(), 5), 5);
    }
}

TEST_F(LineSafetyTest, AWriteTheLineDoesNotTakeEndsAtItsDeadline) {
    SerialPort port;
    ASSERT_EQ(OpenCom1(port), 1);
    port.SetWriteDeadline(30ms);
    // The unit reads nothing: once the terminal's queues are full the write stalls.
    const Bytes flood(1 << 20, 0x55);
    const int n = static_cast<int>(flood.size());
    const int sent = port.Write(flood.data(), n);
    EXPECT_LT(sent, n);
    EXPECT_GT(sent, 0);
    EXPECT_EQ(port.LineError(), m_unit.SlavePath() + " stalled: " + std::to_string(sent) + " of " +
                                    std::to_string(n) +
                                    " bytes went out within the write deadline of 30 ms");

    // The port still works once the unit reads again.
    EXPECT_EQ(m_unit.Receive(static_cast<std::size_t>(sent)).size(),
              static_cast<std::size_t>(sent));
    ASSERT_TRUE(m_unit.Send({'k'}));
    EXPECT_TRUE(WaitUntil([&] {
        std::uint8_t b = 0;
        return port.Read(&b, 1) == 1 && b == 'k';
    }));
}

TEST_F(LineSafetyTest, ALineThatTricklesDoesNotStretchTheDeadline) {
    SerialPort port;
    ASSERT_EQ(OpenCom1(port), 1);
    port.SetWriteDeadline(100ms);
    // The unit takes a little every few milliseconds: every wait for room is short, but
    // the whole write would take over a minute.
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        std::uint8_t chunk[256];
        while (!stop.load()) {
            pollfd in{m_unit.Master(), POLLIN, 0};
            if (::poll(&in, 1, 5) > 0)
                (void)!::read(m_unit.Master(), chunk, sizeof chunk);
            ::poll(nullptr, 0, 5);
        }
    });
    const Bytes flood(4 << 20, 0xA5);
    const auto start = std::chrono::steady_clock::now();
    const int sent = port.Write(flood.data(), static_cast<int>(flood.size()));
    const auto took = std::chrono::steady_clock::now() - start;
    stop = true;
    trickle.join();
    EXPECT_LT(sent, static_cast<int>(flood.size()));
    EXPECT_LT(took, 5s) << "the deadline holds for the whole write, not for each wait";
    EXPECT_NE(port.LineError().find(" stalled: "), std::string::npos) << port.LineError();
}

// The settings the test puts on the line before the port opens it: a cooked terminal
// at 4800 baud, as another program may have left it.
termios ForeignSettings(int master) {
    termios tio{};
    ::tcgetattr(master, &tio);
    tio.c_iflag |= ICRNL | IXON;
    tio.c_oflag |= OPOST | ONLCR;
    tio.c_lflag |= ICANON | ECHO | ISIG;
    tio.c_cc[VMIN] = 3;
    tio.c_cc[VTIME] = 7;
    cfsetispeed(&tio, B4800);
    cfsetospeed(&tio, B4800);
    return tio;
}

void ExpectSameSettings(const termios& a, const termios& b) {
    EXPECT_EQ(a.c_iflag, b.c_iflag);
    EXPECT_EQ(a.c_oflag, b.c_oflag);
    EXPECT_EQ(a.c_cflag, b.c_cflag);
    EXPECT_EQ(a.c_lflag, b.c_lflag);
    EXPECT_EQ(cfgetospeed(&a), cfgetospeed(&b));
    for (int i = 0; i < NCCS; ++i)
        EXPECT_EQ(a.c_cc[i], b.c_cc[i]) << "c_cc[" << i << "]";
}

TEST_F(LineSafetyTest, CloseLeavesTheLineAsOpenFoundIt) {
    struct Case {
        const char* name;
        int stopBits; // 1: settings the line cannot take, so Open fails
        bool claim;
    };
    const Case cases[] = {
        {"after a good open", 0, false},
        {"after refused settings", 1, false},
        {"with the claim kept across Close", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int master = m_unit.Master();
        // The master side reads and writes the slave's settings.
        const termios before = ForeignSettings(master);
        ASSERT_EQ(::tcsetattr(master, TCSANOW, &before), 0);
        termios found{};
        ASSERT_EQ(::tcgetattr(master, &found), 0);

        SerialPort port;
        port.KeepClaim(c.claim);
        const int opened = OpenCom1(port, c.stopBits);
        EXPECT_EQ(opened, c.stopBits == 0 ? 1 : 0);
        if (opened) {
            termios during{};
            ASSERT_EQ(::tcgetattr(master, &during), 0);
            EXPECT_EQ(cfgetospeed(&during), static_cast<speed_t>(B9600));
            EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
        }
        port.Close();
        termios after{};
        ASSERT_EQ(::tcgetattr(master, &after), 0);
        ExpectSameSettings(after, found);
    }
}

} // namespace
