// The port's claim on its device across Close and the next Open: no other opener gets
// in between, on its own and through a whole flash command of the view while a
// competing opener retries back to back.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/ioctl.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "PtyUnit.h"
#include "flash/VennixView.h"
#include "serial/PortDevices.h"
#include "serial/SerialPort.h"
#include "support/Bytes.h"
#include "support/Files.h"
#include "support/HeadlessRig.h"
#include "support/Packets.h"
#include "support/TempDir.h"

namespace {

constexpr int kCom1 = 0;
constexpr int kCom2 = 1; // the competitor's name for the same device

int OpenAt9600(SerialPort& port, int index) {
    return port.Open(index, 6, 0, 1, 0);
}

// Whether another program could take the device now: open, lock, exclusive flag.
bool DeviceIsFree(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    int exclusive = 1;
    return fd.Valid() && ::ioctl(fd.Get(), TIOCGEXCL, &exclusive) == 0 && exclusive == 0 &&
           ::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0;
}

class PortClaimTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_unit.Valid());
        SetPortDevice(kCom1, m_unit.SlavePath());
        SetPortDevice(kCom2, m_unit.SlavePath());
    }
    void TearDown() override {
        SetPortDevice(kCom1, "");
        SetPortDevice(kCom2, "");
    }

    PtyUnit m_unit;
};

TEST_F(PortClaimTest, NoOtherOpenerGetsInBetweenCloseAndOpen) {
    for (const bool claim : {false, true}) {
        SCOPED_TRACE(claim ? "claim kept" : "no claim");
        SerialPort port;
        SerialPort other;
        port.KeepClaim(claim);
        ASSERT_EQ(OpenAt9600(port, kCom1), 1);
        port.Close();

        EXPECT_EQ(OpenAt9600(other, kCom2), claim ? 0 : 1);
        other.Close();
        EXPECT_EQ(DeviceIsFree(m_unit.SlavePath()), !claim);

        // Our own re-open goes through, and the line works.
        ASSERT_EQ(OpenAt9600(port, kCom1), 1);
        const Bytes hello = ToBytes("KX64\r");
        EXPECT_EQ(port.Write(hello.data(), 5), 5);
        EXPECT_EQ(m_unit.Receive(5), hello);
        port.Close();

        port.KeepClaim(false);
        EXPECT_TRUE(DeviceIsFree(m_unit.SlavePath()));
        EXPECT_EQ(OpenAt9600(other, kCom2), 1);
    }
}

TEST_F(PortClaimTest, GivingUpTheClaimLeavesAnOpenPortOpenUntilItsClose) {
    SerialPort port;
    SerialPort other;
    {
        const SerialPort::Claim claim(port);
        ASSERT_EQ(OpenAt9600(port, kCom1), 1);
        port.Close();
        ASSERT_EQ(OpenAt9600(port, kCom1), 1);
    }
    // As after a failed handshake: the port stays open and keeps the device.
    EXPECT_EQ(OpenAt9600(other, kCom2), 0);
    other.Close();
    ASSERT_TRUE(m_unit.Send({'A'}));
    EXPECT_TRUE(WaitUntil([&] {
        std::uint8_t b = 0;
        return port.Read(&b, 1) == 1 && b == 'A';
    }));
    port.Close();
    EXPECT_TRUE(DeviceIsFree(m_unit.SlavePath()));
}

TEST_F(PortClaimTest, AnotherDeviceReleasesTheClaimedOne) {
    PtyUnit second;
    ASSERT_TRUE(second.Valid());
    SerialPort port;
    const SerialPort::Claim claim(port);
    ASSERT_EQ(OpenAt9600(port, kCom1), 1);
    port.Close();
    ASSERT_FALSE(DeviceIsFree(m_unit.SlavePath()));

    SetPortDevice(kCom1, second.SlavePath());
    ASSERT_EQ(OpenAt9600(port, kCom1), 1);
    EXPECT_TRUE(DeviceIsFree(m_unit.SlavePath()));
    EXPECT_FALSE(DeviceIsFree(second.SlavePath()));
}

// The view's port as the flash logic uses it, with the unit's loader played over the
// pty: every write is answered ("ACK" to the entry command, the echo of a packet's
// data) and the answer is in the port's buffer before Write returns, so the dialogs
// can run on the virtual clock. While the view's port is closed inside the command,
// Close waits until the competitor has tried to open the device.
class LoaderOverPty : public PortDevice {
  public:
    LoaderOverPty(SerialPort& port, PtyUnit& unit, const std::atomic<int>& competitorTries)
        : m_port(port), m_unit(unit), m_tries(competitorTries) {}

    int Open(int port, int baud, int parity, int byteSize, int stopBits) override {
        const int opened = m_port.Open(port, baud, parity, byteSize, stopBits);
        if (opened && m_phase == 0)
            m_phase = 1;
        return opened;
    }
    void Close() override {
        m_port.Close();
        if (m_phase != 1)
            return;
        if (m_endSent) {
            m_phase = 2; // the claim is still held; whatever gets in now came after
            return;
        }
        const int target = m_tries.load() + 2;
        EXPECT_TRUE(WaitUntil([&] { return m_tries.load() >= target; }));
    }
    void ResetReceive() override {
        m_port.ResetReceive();
        m_staged.clear();
    }
    int Read(std::uint8_t* dst, int max) override {
        const int n = std::min<int>(max, static_cast<int>(m_staged.size()));
        std::copy_n(m_staged.begin(), n, dst);
        m_staged.erase(m_staged.begin(), m_staged.begin() + n);
        return n;
    }
    int Write(const std::uint8_t* buf, int n) override {
        const int sent = m_port.Write(buf, n);
        const Bytes got = m_unit.Receive(static_cast<std::size_t>(n));
        Bytes answer;
        if (got == EntryCommandBytes())
            answer = ToBytes("ACK");
        else if (got == EndPacketBytes())
            m_endSent = true;
        else if (got.size() > kPacketHeaderSize)
            answer.assign(got.begin() + kPacketHeaderSize, got.end());
        EXPECT_TRUE(m_unit.Send(answer));
        const std::size_t want = m_staged.size() + answer.size();
        EXPECT_TRUE(WaitUntil([&] {
            std::uint8_t chunk[600];
            const int r = m_port.Read(chunk, sizeof chunk);
            m_staged.insert(m_staged.end(), chunk, chunk + r);
            return m_staged.size() >= want;
        }));
        return sent;
    }

    // 0 before the view's first open, 1 from it to the close after the end packet, 2 after.
    std::atomic<int> m_phase{0};

  private:
    SerialPort& m_port;
    PtyUnit& m_unit;
    const std::atomic<int>& m_tries;
    Bytes m_staged;
    bool m_endSent = false;
};

class ViewClaimTest : public PortClaimTest, protected HeadlessRig {
  protected:
    TempCwd m_cwd;
};

TEST_F(ViewClaimTest, TheFlashCommandKeepsTheDeviceFromTheFirstOpenToTheEnd) {
    for (const bool normal : {true, false}) {
        SCOPED_TRACE(normal ? "Flash on normal" : "Flash on error");
        WriteFile("tmp.bin", Concat({MakePacket(0x8000, 64), MakePacket(0xFF00, 256)}));
        m_prompter.m_messages.clear();
        CVennixView view;
        std::atomic<int> tries{0};
        std::atomic<int> takenDuringCommand{0};
        std::atomic<bool> stop{false};
        LoaderOverPty loader(view.m_port, m_unit, tries);
        view.SetPort(&loader);

        // Another program on the same device, retrying without a pause from the
        // moment the command holds it.
        std::thread competitor([&] {
            SerialPort other;
            while (loader.m_phase.load() == 0 && !stop.load())
                ::poll(nullptr, 0, 1);
            while (!stop.load()) {
                if (OpenAt9600(other, kCom2) && loader.m_phase.load() == 1)
                    ++takenDuringCommand;
                other.Close();
                ++tries;
            }
        });
        normal ? view.OnFlashNormal() : view.OnFlashError();
        stop = true;
        competitor.join();

        EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{"Transmittance completed!"});
        EXPECT_EQ(loader.m_phase.load(), 2);
        EXPECT_EQ(takenDuringCommand.load(), 0);
        EXPECT_TRUE(DeviceIsFree(m_unit.SlavePath())) << "released at the end of the command";
    }
}

TEST_F(ViewClaimTest, AFailedHandshakeLeavesThePortOpenAndTheClaimGiven) {
    WriteFile("tmp.bin", Concat({MakePacket(0x8000, 64), MakePacket(0xFF00, 256)}));
    CVennixView view; // a silent unit: nobody answers on the pty
    view.OnFlashError();
    EXPECT_EQ(view.m_lastResult, FlashResult::HandshakeFailed);
    EXPECT_EQ(m_unit.Receive(5), EntryCommandBytes());
    EXPECT_FALSE(DeviceIsFree(m_unit.SlavePath())) << "the port stays open";

    view.m_port.Close();
    EXPECT_TRUE(DeviceIsFree(m_unit.SlavePath())) << "no claim outlives the command";
}

} // namespace
