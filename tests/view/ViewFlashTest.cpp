// The flash commands on the virtual clock, against a unit behind the port
// interface that also models the port's open state: a port left open by an
// earlier command refuses the next open until it is closed.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "flash/Packets.h"
#include "flash/ScriptedUnit.h"
#include "flash/VennixView.h"
#include "platform/HeadlessHost.h"
#include "platform/ScriptedPrompter.h"
#include "support/Bytes.h"
#include "support/Files.h"
#include "support/HeadlessRig.h"
#include "support/Packets.h"
#include "support/TempDir.h"

namespace {

const std::string kTimeOut =
    "Process over time!\nCheck if UPS is power on or RS232 serial cable is connected!";

class LoaderUnit : public ScriptedUnit {
  public:
    explicit LoaderUnit(const HeadlessHost& host) : ScriptedUnit(host) {
        m_onWrite = [this](const Bytes& b) {
            if (b == EntryCommandBytes()) {
                ++m_entries;
                if (!m_answer.empty())
                    DeliverIn(300, ToBytes(m_answer));
            } else if (b.size() > kPacketHeaderSize && b != VectorPageBytes()) {
                DeliverIn(100, Bytes(b.begin() + kPacketHeaderSize, b.end()));
            }
        };
    }

    int Open(int port, int baud, int, int, int) override {
        m_opens.emplace_back(port, baud);
        if (m_refuseOpens || (m_refuseAfter >= 0 && Successes() >= m_refuseAfter) || m_held)
            return 0;
        m_held = true;
        ++m_successes;
        return 1;
    }
    void Close() override {
        ++m_closes;
        m_held = false;
    }
    int Successes() const { return m_successes; }
    bool Sent(const Bytes& packet) const {
        for (const auto& w : m_writes)
            if (w.bytes == packet)
                return true;
        return false;
    }

    std::string m_answer = "ACK"; // "" for a silent unit
    bool m_refuseOpens = false;
    int m_refuseAfter = -1; // refuse every open after this many good ones
    bool m_held = false;
    int m_entries = 0;
    int m_closes = 0;
    int m_successes = 0;
    std::vector<std::pair<int, int>> m_opens;
};

class ViewFlashTest : public ::testing::Test, protected HeadlessRig {
  protected:
    void SetUp() override {
        m_view.SetPort(&m_unit);
        WriteFile("tmp.bin", Concat({MakePacket(0x8000, 64), MakePacket(0xFF00, 256)}));
    }
    static bool VectorPageSent(const LoaderUnit& unit) { return unit.Sent(VectorPageBytes()); }
    bool VectorPageSent() const { return VectorPageSent(m_unit); }

    TempCwd m_cwd;
    LoaderUnit m_unit{m_host};
    CVennixView m_view; // after the units: it closes its port when destroyed
};

TEST_F(ViewFlashTest, APortThatNeverOpensIsTried6001TimesThenReported) {
    for (int port : {0, 1}) {
        SCOPED_TRACE(port);
        LoaderUnit unit(m_host);
        unit.m_refuseOpens = true;
        m_view.SetPort(&unit);
        m_prompter.m_messages.clear();
        if (port == 1)
            m_view.OnTogglePort();
        m_view.OnFlashNormal();
        EXPECT_EQ(unit.m_opens.size(), 6001u);
        EXPECT_EQ(unit.m_closes, 6001);
        EXPECT_EQ(unit.m_opens.back(), std::make_pair(port, 4));
        EXPECT_EQ(m_prompter.m_messages,
                  (std::vector<ScriptedPrompter::Message>{
                      {port == 0 ? "Fail to open communication port 1! Please try again."
                                 : "Fail to open communication port 2! Please try again.",
                       MB_OK}}));
        EXPECT_TRUE(unit.m_writes.empty()); // no handshake
        EXPECT_EQ(m_view.m_lastResult, FlashResult::PortFailed);
    }
}

TEST_F(ViewFlashTest, HandshakeRunsOfTheTwoCommands) {
    struct Case {
        const char* name;
        bool normal;
        std::string answer;
        int entries;
        std::vector<std::string> messages;
        std::int64_t endMs;
    };
    const Case cases[] = {
        {"normal, silent unit", true, "", 2, {kTimeOut, kTimeOut}, 42000},
        {"error, silent unit", false, "", 1, {kTimeOut}, 21000},
        {"normal, ACK with more bytes", true, "ACK\r\n", 2, {}, 4000},
        {"error, ACK with more bytes", false, "ACK\r\n", 1, {}, 2000},
        {"normal, NAK",
         true,
         "NAK\r",
         2,
         {"Response failure!\nCheck if UPS is on Battery mode!",
          "Response failure!\nCheck if UPS is on Battery mode!"},
         2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t start = m_host.NowMs();
        LoaderUnit unit(m_host);
        unit.m_answer = c.answer;
        m_view.SetPort(&unit);
        m_prompter.m_messages.clear();
        c.normal ? m_view.OnFlashNormal() : m_view.OnFlashError();
        EXPECT_EQ(unit.m_entries, c.entries);
        EXPECT_EQ(m_prompter.Texts(), c.messages);
        EXPECT_EQ(m_host.NowMs() - start, c.endMs);
        EXPECT_FALSE(VectorPageSent(unit)); // no transfer
        EXPECT_EQ(m_view.m_lastResult, FlashResult::HandshakeFailed);
        EXPECT_TRUE(unit.m_held); // the port stays open after a failed handshake
    }
}

TEST_F(ViewFlashTest, AnExactAckStartsTheTransferAt9600WhateverTheSelectedRate) {
    m_view.OnFlashNormal();
    EXPECT_EQ(m_unit.m_entries, 1); // no second handshake run
    // Handshake at 2400; the transfer's first open fails on the held port, the
    // second after a close opens it at 9600; the port is closed at the end.
    EXPECT_EQ(m_unit.m_opens, (std::vector<std::pair<int, int>>{{0, 4}, {0, 6}, {0, 6}}));
    EXPECT_EQ(m_unit.m_closes, 2);
    EXPECT_FALSE(m_unit.m_held);
    EXPECT_TRUE(VectorPageSent());
    EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{"Transmittance completed!"});
    EXPECT_EQ(m_view.m_lastResult, FlashResult::Completed);
    EXPECT_EQ(m_view.m_baudIndex, 4);
    EXPECT_EQ(m_view.m_check2400, 1);
}

TEST_F(ViewFlashTest, AFlashRightAfterAFailedOneGoesOnNormally) {
    m_unit.m_answer = "";
    m_view.OnFlashError();
    ASSERT_TRUE(m_unit.m_held);
    m_unit.m_answer = "ACK";
    m_prompter.m_messages.clear();
    m_view.OnFlashError();
    EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{"Transmittance completed!"});
    EXPECT_EQ(m_view.m_lastResult, FlashResult::Completed);
    EXPECT_FALSE(m_unit.m_held);
}

TEST_F(ViewFlashTest, APortLostAfterTheHandshakeEndsWithTheMessageNotAHang) {
    m_unit.m_refuseAfter = 1; // opens for the handshake, never again
    m_view.OnFlashNormal();
    EXPECT_EQ(m_unit.m_opens.size(), 1u + 6001u);
    EXPECT_EQ(m_prompter.Texts(),
              std::vector<std::string>{"Fail to open communication port 1! Please try again."});
    EXPECT_FALSE(VectorPageSent());
    EXPECT_EQ(m_view.m_lastResult, FlashResult::PortFailed);
}

TEST_F(ViewFlashTest, TheResultTellsAMissingImageFromAFailedTransfer) {
    WriteFile("tmp.bin", Bytes{});
    m_view.OnFlashNormal();
    EXPECT_EQ(m_view.m_lastResult, FlashResult::NoImage);
    EXPECT_FALSE(VectorPageSent());

    WriteFile("tmp.bin", Concat({MakePacket(0x8000, 64), MakePacket(0xFF00, 256)}));
    m_unit.m_onWrite = [this](const Bytes& b) { // answers, then never echoes
        if (b == EntryCommandBytes())
            m_unit.DeliverIn(300, ToBytes("ACK"));
    };
    m_prompter.m_messages.clear();
    m_view.OnFlashNormal();
    EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{"Time out! Stop transmitting"});
    EXPECT_EQ(m_view.m_lastResult, FlashResult::TransferFailed);
}

} // namespace
