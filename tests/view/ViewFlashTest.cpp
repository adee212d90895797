// The flash commands on the virtual clock, against a unit behind the port
// interface that also models the port's open state: a port left open by an
// earlier command refuses the next open until it is closed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "flash/FlashTestSupport.h"
#include "flash/Packets.h"
#include "flash/ScriptedUnit.h"
#include "flash/VennixView.h"
#include "image/ImageLock.h"
#include "image/VennixDoc.h"
#include "platform/HeadlessHost.h"
#include "platform/ScriptedPrompter.h"
#include "serial/PortDevices.h"
#include "support/Bytes.h"
#include "support/ChildProcess.h"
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

// The real port's reason for a failed open goes beside the system's message (the
// window shows it under "Show Details..."); the message itself stays as it is.
TEST_F(ViewFlashTest, TheReasonAPortWouldNotOpenGoesBesideTheMessage) {
    SetPortDevice(0, "/dev/vennix-no-such-port");
    m_view.SetPort(nullptr); // the real SerialPort
    m_view.OnFlashNormal();
    SetPortDevice(0, "");
    ASSERT_EQ(m_prompter.m_messages.size(), 1u);
    EXPECT_EQ(m_prompter.m_messages[0].text,
              "Fail to open communication port 1! Please try again.");
    EXPECT_THAT(m_prompter.m_messages[0].details, ::testing::HasSubstr("/dev/vennix-no-such-port"));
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

// Whatever would stop the transfer before its first packet is found before the
// port is opened: the unit never enters its loader for an image it cannot get.
TEST_F(ViewFlashTest, NothingUncheckedReachesThePort) {
    Bytes malformed = MakePacket(0x8000, 64);
    malformed.pop_back();
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::vector<std::string> messages;
        FlashResult result;
    };
    const std::string kReadError = "Read BIN file data error!";
    const Case cases[] = {
        {"missing tmp.bin",
         [] { std::filesystem::remove("tmp.bin"); },
         {kReadError},
         FlashResult::NoImage},
        {"empty tmp.bin", [] { WriteFile("tmp.bin", Bytes{}); }, {}, FlashResult::EmptyImage},
        {"tmp.bin a directory",
         [] {
             std::filesystem::remove("tmp.bin");
             std::filesystem::create_directory("tmp.bin");
         },
         {kReadError},
         FlashResult::NoImage},
        {"tmp.bin a FIFO",
         [] {
             std::filesystem::remove("tmp.bin");
             ASSERT_EQ(::mkfifo("tmp.bin", 0600), 0);
         },
         {kReadError},
         FlashResult::NoImage},
        {"tmp.bin a device",
         [] {
             std::filesystem::remove("tmp.bin");
             std::filesystem::create_symlink("/dev/zero", "tmp.bin");
         },
         {kReadError},
         FlashResult::NoImage},
        {"malformed tmp.bin",
         [&malformed] { WriteFile("tmp.bin", malformed); },
         {"tmp.bin is not a valid packet image: packet 1 at byte 0 needs 71 bytes, only 70 are "
          "left.\nNothing was sent. Open the S2 file again to rebuild it."},
         FlashResult::NoImage},
        {"Recv.txt cannot be made",
         [] { std::filesystem::create_directory("Recv.txt"); },
         {"Fail to build Recv.txt file!"},
         FlashResult::NoImage},
    };
    for (const bool normal : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(normal ? "normal, " : "error, ") + c.name);
            std::filesystem::remove_all("tmp.bin");
            std::filesystem::remove_all("Recv.txt");
            WriteFile("tmp.bin", Concat({MakePacket(0x8000, 64), MakePacket(0xFF00, 256)}));
            c.prepare();
            LoaderUnit unit(m_host);
            m_view.SetPort(&unit);
            m_prompter.m_messages.clear();
            normal ? m_view.OnFlashNormal() : m_view.OnFlashError();
            EXPECT_EQ(m_prompter.Texts(), c.messages);
            EXPECT_EQ(m_view.m_lastResult, c.result);
            EXPECT_TRUE(unit.m_opens.empty()); // the port was not touched
            EXPECT_TRUE(unit.m_writes.empty());
            EXPECT_EQ(m_host.NowMs(), 0);
            // The check leaves no Recv.txt of its own behind.
            if (c.result == FlashResult::NoImage && c.messages[0] == kReadError) {
                EXPECT_FALSE(std::filesystem::exists("Recv.txt"));
            }
        }
    }
}

TEST_F(ViewFlashTest, TheCheckLeavesTheReceiveLogAsItWasUntilATransferStarts) {
    for (const bool earlier : {true, false}) {
        SCOPED_TRACE(earlier ? "an earlier Recv.txt" : "no Recv.txt");
        std::filesystem::remove("Recv.txt");
        if (earlier)
            WriteFile("Recv.txt", "earlier run");
        m_unit.m_answer = "";
        m_view.OnFlashError(); // the handshake fails: no transfer
        EXPECT_EQ(std::filesystem::exists("Recv.txt"), earlier);
        if (earlier) {
            EXPECT_EQ(ReadFile("Recv.txt"), "earlier run");
        }
        m_unit.m_answer = "ACK";
        m_view.OnFlashError();
        EXPECT_EQ(m_view.m_lastResult, FlashResult::Completed);
        EXPECT_EQ(ReadFile("Recv.txt"), LogText(Concat({Pattern(64, 1), Pattern(256, 1)})));
    }
}

TEST_F(ViewFlashTest, ATimeOutAfterTheHandshakeIsATransferFailure) {
    m_unit.m_onWrite = [this](const Bytes& b) { // answers, then never echoes
        if (b == EntryCommandBytes())
            m_unit.DeliverIn(300, ToBytes("ACK"));
    };
    m_view.OnFlashNormal();
    EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{"Time out! Stop transmitting"});
    EXPECT_EQ(m_view.m_lastResult, FlashResult::TransferFailed);
}

// Two processes, one directory: while another process holds the directory's image
// lock, neither an open nor a flash command touches anything.
TEST_F(ViewFlashTest, AnotherProcessHoldingTheImageLockRefusesOpenAndFlash) {
    WriteFile("fw.s2", std::string("S00600004844521B\nS2240080") + "00" + std::string(64, 'A') +
                           "00\nS804008000FB\n");
    const Bytes before = ReadFileBytes("tmp.bin");
    // The holder is the process that keeps the lock: ending it lets go of the lock.
    ChildProcess holder(
        {"sh", "-c",
         std::string("exec 9>>") + kImageLockName + " && flock 9 && echo held && exec sleep 60"});
    ASSERT_EQ(holder.ReadLine(std::chrono::seconds(10)), std::optional<std::string>("held"));

    struct Command {
        const char* name;
        std::function<void()> run;
    };
    CVennixDoc doc;
    const Command commands[] = {
        {"open", [&doc] { EXPECT_FALSE(doc.OnOpenDocument("fw.s2")); }},
        {"flash on normal", [this] { m_view.OnFlashNormal(); }},
        {"flash on error", [this] { m_view.OnFlashError(); }},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        m_prompter.m_messages.clear();
        c.run();
        EXPECT_EQ(m_prompter.m_messages,
                  (std::vector<ScriptedPrompter::Message>{{kImageBusyMessage, MB_ICONSTOP}}));
        EXPECT_EQ(ReadFileBytes("tmp.bin"), before);
        EXPECT_FALSE(std::filesystem::exists("tmp.txt"));
        EXPECT_TRUE(m_unit.m_opens.empty());
    }
    EXPECT_EQ(m_view.m_lastResult, FlashResult::ImageBusy);

    holder.Signal(SIGTERM);
    ASSERT_NE(holder.Wait(std::chrono::seconds(10)), ChildProcess::kTimedOut);
    m_prompter.m_messages.clear();
    EXPECT_TRUE(doc.OnOpenDocument("fw.s2"));
    m_view.OnFlashNormal();
    EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{"Transmittance completed!"});
}

// Locks of one process nest: the command line holds the lock over an open and a
// flash, and each of them takes it again inside.
TEST_F(ViewFlashTest, TheImageLockNestsWithinOneProcess) {
    ImageLock outer;
    ASSERT_TRUE(outer.Acquire());
    m_view.OnFlashNormal();
    EXPECT_EQ(m_view.m_lastResult, FlashResult::Completed);
    // Still held after the inner lock was let go.
    const ProcessResult other =
        RunProcess({"flock", "-n", kImageLockName, "true"}, std::chrono::seconds(10));
    EXPECT_EQ(other.status, 1);
    outer.Release();
    EXPECT_EQ(RunProcess({"flock", "-n", kImageLockName, "true"}, std::chrono::seconds(10)).status,
              0);
}

} // namespace
