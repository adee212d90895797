/*
 * Tests the handshake dialog on the virtual clock against a scripted unit, and ClassifyReply, the
 * pure function that turns the reply text gathered so far into a decision. HandshakeRig links one
 * CVennixView, one ScriptedUnit and one CHandshakeDlg, and records every status text and every
 * message with its virtual time. RunOnce runs one modal handshake the way the view starts it. The
 * dialog checks the reply once a second, counting on the status line, and gives up after the
 * twentieth second. The tests check the time each run ends and the messages, flags, reply and last
 * status it leaves.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ScriptedUnit.h"
#include "flash/HandshakeDlg.h"
#include "flash/Packets.h"
#include "flash/VennixView.h"
#include "platform/MessageBox.h"
#include "platform/Resource.h"
#include "platform/ScriptedPrompter.h"
#include "support/HeadlessRig.h"
#include "support/Packets.h"

namespace {

// Shown at 21000 ms, one tick after the twentieth silent second, when no decision came.
const std::string kTimeOut =
    "Process over time!\nCheck if UPS is power on or RS232 serial cable is connected!";
// Shown for a reply that begins with NAK and has more after it.
const std::string kRefused = "Response failure!\nCheck if UPS is on Battery mode!";
// Shown for a reply of more than three bytes that begins with neither ACK nor NAK.
const std::string kWrong = "Response error!";

struct ClassCase {
    std::string reply;
    ReplyClass expected;
};

TEST(ClassifyReplyTest, TakesTheDecisionFromTheAccumulatedTextAlone) {
    // The cases show the rule. Up to three bytes, only an exact "ACK" decides (Acknowledged), and
    // anything else keeps waiting, even "ack", "NAK" or "XYZ". Beyond three bytes, the first three
    // decide: ACK gives Accepted, NAK gives Refused, anything else gives Wrong.
    const std::vector<ClassCase> cases{
        {"", ReplyClass::Waiting},         {"AC", ReplyClass::Waiting},
        {"ACK", ReplyClass::Acknowledged}, {"ack", ReplyClass::Waiting},
        {"NAK", ReplyClass::Waiting},      {"XYZ", ReplyClass::Waiting},
        {"ACK\r\n", ReplyClass::Accepted}, {"ACKACK", ReplyClass::Accepted},
        {"NAK\r", ReplyClass::Refused},    {"NAKED", ReplyClass::Refused},
        {"\r\nACK", ReplyClass::Wrong},    {"nak\r", ReplyClass::Wrong},
        {"AC K", ReplyClass::Wrong},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyReply(c.reply), c.expected) << '"' << c.reply << '"';
}

// A handshake run against a scripted unit on the virtual clock.
struct HandshakeRig : HeadlessRig {
    // The hooks are installed once per rig, so the records cover every run made on it.
    HandshakeRig() {
        m_view.SetPort(&m_unit);
        // Only the status control is recorded, each text with the virtual time it was set.
        m_host.m_onText = [this](CDialog&, int id, const std::string& text) {
            if (id == IDC_STATUS_TEXT)
                m_status.emplace_back(m_host.NowMs(), text);
        };
        m_prompter.m_onShow = [this](const ScriptedPrompter::Message&) {
            m_messageTimes.push_back(m_host.NowMs());
        };
    }

    // One run as the view starts it; returns the virtual time at which it ended.
    std::int64_t RunOnce() {
        const std::int64_t start = m_host.NowMs();
        // The view is set before every run; the dialog reaches the unit through the view's port.
        m_dlg.SetView(&m_view);
        m_dlg.DoModal();
        return m_host.NowMs() - start;
    }

    // The entry command is compared byte for byte with each recorded write.
    int EntryCommandsSent() const {
        const Bytes entry = EntryCommandBytes();
        int n = 0;
        for (const auto& w : m_unit.m_writes)
            n += w.bytes == entry ? 1 : 0;
        return n;
    }

    // The unit reads the rig's host clock, so scripted bytes become readable once virtual time
    // reaches them.
    ScriptedUnit m_unit{m_host};
    CVennixView m_view;
    CHandshakeDlg m_dlg;
    // Each pair is (virtual ms, status text), in the order the texts were set.
    std::vector<std::pair<std::int64_t, std::string>> m_status;
    std::vector<std::int64_t> m_messageTimes;
};

class HandshakeTest : public ::testing::Test, protected HandshakeRig {};

using Deliveries = std::vector<std::pair<std::int64_t, std::string>>;

struct RunCase {
    const char* name;
    Deliveries deliveries; // (ms from the start, bytes)
    std::int64_t endMs;
    std::vector<std::string> messages;
    int acknowledged;
    int accepted;
    std::string lastStatus;
    std::string reply;
};

TEST(HandshakeRunTest, EachAnswerEndsTheRunAtItsTick) {
    // Bytes are read at the once-a-second ticks. An ACK delivered at 500 is read at 1000, and the
    // run closes one tick later at 2000 with the starred count. A refusal or a wrong reply closes
    // at the tick that read it (1000, unstarred). The CR LF delivered at 1500 in one case never
    // reaches the reply. An ACK at 20500 falls after the last reading tick, 20000. A zero byte
    // drops the rest of its chunk, and the reply keeps at most its first 8 bytes.
    const std::vector<RunCase> cases{
        {"exact ACK", {{500, "ACK"}}, 2000, {}, 1, 1, "Processing... *2", "ACK"},
        {"ACK split over two ticks",
         {{300, "AC"}, {1500, "K"}},
         3000,
         {},
         1,
         1,
         "Processing... *3",
         "ACK"},
        {"ACK one letter a tick",
         {{100, "A"}, {1100, "C"}, {2100, "K"}},
         4000,
         {},
         1,
         1,
         "Processing... *4",
         "ACK"},
        {"ACK with a line end", {{500, "ACK\r\n"}}, 2000, {}, 0, 1, "Processing... *2", "ACK\r\n"},
        {"ACK then CR LF at the next tick",
         {{500, "ACK"}, {1500, "\r\n"}},
         2000,
         {},
         1,
         1,
         "Processing... *2",
         "ACK"},
        {"NAK and a CR", {{500, "NAK\r"}}, 1000, {kRefused}, 0, 0, "Processing... 1", "NAK\r"},
        {"CR LF then ACK", {{500, "\r\nACK"}}, 1000, {kWrong}, 0, 0, "Processing... 1", "\r\nACK"},
        {"NAK completed later",
         {{500, "NAK"}, {4200, "!"}},
         5000,
         {kRefused},
         0,
         0,
         "Processing... 5",
         "NAK!"},
        {"bare NAK times out", {{500, "NAK"}}, 21000, {kTimeOut}, 0, 0, "Processing... 20", "NAK"},
        {"silence times out", {}, 21000, {kTimeOut}, 0, 0, "Processing... 20", ""},
        {"ACK in the 20th second", {{19500, "ACK"}}, 21000, {}, 1, 1, "Processing... *21", "ACK"},
        {"ACK too late", {{20500, "ACK"}}, 21000, {kTimeOut}, 0, 0, "Processing... 20", ""},
        {"more than 8 bytes: only 8 taken",
         {{500, "ACK\r\n12345"}},
         2000,
         {},
         0,
         1,
         "Processing... *2",
         "ACK\r\n123"},
        {"junk of more than 8 bytes",
         {{500, "0123456789"}},
         1000,
         {kWrong},
         0,
         0,
         "Processing... 1",
         "01234567"},
        {"a zero byte ends the chunk",
         {{500, std::string("AC\0XY", 5)}, {1500, "K"}},
         3000,
         {},
         1,
         1,
         "Processing... *3",
         "ACK"},
        {"stale bytes before the start are dropped",
         {{0, "NAK\r"}, {500, "ACK"}},
         2000,
         {},
         1,
         1,
         "Processing... *2",
         "ACK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh rig, because a run that saw an exact ACK leaves m_acknowledged
        // set, and the next run on the same dialog would then skip the entry command.
        HandshakeRig rig;
        for (const auto& [ms, text] : c.deliveries) // ms 0: there before the run starts
            rig.m_unit.DeliverAt(ms, ToBytes(text));
        // The end is measured from the run's start, which is virtual 0 in a fresh rig.
        EXPECT_EQ(rig.RunOnce(), c.endMs);
        EXPECT_EQ(rig.m_prompter.Texts(), c.messages);
        for (const auto& m : rig.m_prompter.m_messages)
            EXPECT_EQ(m.type, MB_ICONSTOP);
        EXPECT_EQ(rig.m_dlg.m_acknowledged, c.acknowledged);
        EXPECT_EQ(rig.m_dlg.m_accepted, c.accepted);
        EXPECT_EQ(rig.m_dlg.m_reply, c.reply);
        ASSERT_FALSE(rig.m_status.empty());
        EXPECT_EQ(rig.m_status.back().second, c.lastStatus);
        // Whatever the replies, the only write is the entry command at the very start of the run.
        ASSERT_EQ(rig.m_unit.m_writes.size(), 1u);
        EXPECT_EQ(rig.m_unit.m_writes[0].ms, 0);
        EXPECT_EQ(rig.EntryCommandsSent(), 1);
    }
}

TEST_F(HandshakeTest, SilenceCountsOnceASecondToTwentyThenTimesOut) {
    EXPECT_EQ(RunOnce(), 21000);
    // The first run shows the empty text of a new dialog before its own.
    std::vector<std::pair<std::int64_t, std::string>> expected{{0, ""}, {0, "Processing... 0"}};
    // One count per second, from 1 at 1000 to 20 at 20000; 21000 sets no new text, it shows the
    // time-out message.
    for (int i = 1; i <= 20; ++i)
        expected.emplace_back(i * 1000, "Processing... " + std::to_string(i));
    EXPECT_EQ(m_status, expected);
    EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{kTimeOut});
    EXPECT_EQ(m_messageTimes, std::vector<std::int64_t>{21000});
    EXPECT_EQ(m_host.Text(IDC_STATUS_TEXT), "Processing... 20");
}

TEST_F(HandshakeTest, TheStatusShowsTheStarredCountAtTheClosingTick) {
    // Read at 1000, the ACK leaves that tick's status unstarred; the star comes with the closing
    // tick at 2000.
    m_unit.DeliverAt(800, ToBytes("ACK"));
    RunOnce();
    EXPECT_EQ(m_status,
              (std::vector<std::pair<std::int64_t, std::string>>{{0, ""},
                                                                 {0, "Processing... 0"},
                                                                 {1000, "Processing... 1"},
                                                                 {2000, "Processing... *2"}}));
}

TEST_F(HandshakeTest, EntryCommandIsSentUnlessTheLastRunSawAnExactAck) {
    // Run 1: exact ACK. Run 2 on the same object: nothing sent, and silence times it
    // out without clearing the flag. Run 3 after the view cleared it: sent again.
    m_unit.DeliverAt(500, ToBytes("ACK"));
    RunOnce();
    EXPECT_EQ(EntryCommandsSent(), 1);
    EXPECT_EQ(m_dlg.m_acknowledged, 1);

    // m_acknowledged is still 1 from run 1, so nothing is sent; silence times the run out, and
    // only m_accepted is cleared.
    RunOnce();
    EXPECT_EQ(EntryCommandsSent(), 1);
    EXPECT_EQ(m_dlg.m_acknowledged, 1);
    EXPECT_EQ(m_dlg.m_accepted, 0);
    EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{kTimeOut});

    // Clearing the flag by hand does what the view does between flashes.
    m_dlg.m_acknowledged = 0;
    RunOnce();
    EXPECT_EQ(EntryCommandsSent(), 2);

    // A run that ended without an exact ACK sends it again.
    RunOnce();
    EXPECT_EQ(EntryCommandsSent(), 3);
    // Four runs, four resets: each run drops stale input at its start, whether or not it sends the
    // entry command.
    EXPECT_EQ(m_unit.m_resetTimes.size(), 4u);
}

TEST_F(HandshakeTest, EscapeEndsTheRunWithTheFlagsAsTheyStand) {
    m_unit.DeliverAt(500, ToBytes("ACK"));
    // Escape at 1500 falls between the tick that read the ACK (1000) and the closing tick (2000).
    m_host.After(1500, [this] { m_host.Escape(); });
    EXPECT_EQ(RunOnce(), 1500);
    EXPECT_EQ(m_dlg.m_acknowledged, 1);
    EXPECT_EQ(m_dlg.m_accepted, 1);
    EXPECT_TRUE(m_prompter.m_messages.empty());
}

} // namespace
