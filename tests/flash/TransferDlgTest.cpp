/*
 * Runs the transfer dialog through TransferRig on the virtual clock. The dialog alternates 700 ms
 * ticks: the vector page goes out at 0, each image packet at a send tick, and the following ticks
 * poll for its echo until the echo is whole. Each test sets the rig's EchoScript to corrupt,
 * silence, cut, split, delay or pad the unit's echoes. It then checks the write times, the
 * messages and when they were shown, the percentage and progress records, the log against LogText
 * of the echoed bytes, and the state left at the end. Every case builds its own rig, except where
 * a test deliberately runs twice on one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FlashTestSupport.h"
#include "TransferRig.h"
#include "flash/FlashResult.h"
#include "support/Bytes.h"
#include "support/Files.h"
#include "support/Packets.h"
#include "support/TempDir.h"

namespace {

const std::string kCompleted = "Transmittance completed!";
const std::string kStopQuestion = "Are you sure you will stop transmitting?";
// Shown when no whole echo comes within 5000 ms of the last packet write, and only while less than
// 99 % of the image was sent.
const std::string kTimeOut = "Time out! Stop transmitting";
// Shown when a fourth mismatching echo comes in one transfer.
const std::string kFeedback = "Feedback data error!";

using Texts = std::vector<std::string>;

class TransferTest : public ::testing::Test {
  protected:
    // tmp.bin and Recv.txt are read and written in the current directory, so each test gets a
    // directory of its own.
    TempCwd m_cwd;

    // Writes tmp.bin from packets of these data lengths (address and data vary).
    static std::vector<Bytes> WriteImage(const std::vector<int>& lengths) {
        // Packets lie 0x200 (512) apart, the most data one packet may hold. Each also gets its own
        // data seed, 17 * i + 1, so no two packets carry the same bytes.
        std::vector<Bytes> packets;
        for (std::size_t i = 0; i < lengths.size(); ++i)
            packets.push_back(MakePacket(0x8000 + 0x200 * static_cast<std::uint32_t>(i), lengths[i],
                                         static_cast<std::uint8_t>(17 * i + 1)));
        WriteFile("tmp.bin", Concat(packets));
        return packets;
    }

    // What holds after every end: the image released, the log closed at most once,
    // nothing written after the end, the dialog no longer running.
    static void ExpectEndedOnce(const TransferRig& rig, std::int64_t endMs) {
        EXPECT_FALSE(rig.m_dlg.IsRunning());
        EXPECT_EQ(rig.m_view.m_pImage, nullptr);
        EXPECT_LE(rig.m_dlg.m_faults.closes, 1);
        EXPECT_EQ(rig.m_dlg.m_pLog, nullptr);
        // No write may come after the end.
        for (const auto& w : rig.m_unit.m_writes)
            EXPECT_LE(w.ms, endMs);
        ASSERT_FALSE(rig.m_percents.empty());
        // The percentage is reset to "0 %" exactly at the end time.
        EXPECT_EQ(rig.m_percents.back(), (std::pair<std::int64_t, std::string>{endMs, "0 %"}));
    }
};

TEST_F(TransferTest, TwoPacketsFollowTheTimelineToTheEndPacket) {
    const auto packets = WriteImage({64, 256}); // 71 + 263 = 334 bytes
    TransferRig rig;
    // Vector page at 0, packet 1 at the first send tick (700), its echo found at the poll tick
    // (1400), packet 2 at 2100, its echo and the end packet at 2800.
    EXPECT_EQ(rig.Run(), 2800);

    const Bytes vectorPage(VectorPagePacket.begin(), VectorPagePacket.end());
    const Bytes end(EndPacket.begin(), EndPacket.end());
    std::vector<ScriptedUnit::Sent> expected{
        {0, vectorPage}, {700, packets[0]}, {2100, packets[1]}, {2800, end}};
    ASSERT_EQ(rig.m_unit.m_writes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(rig.m_unit.m_writes[i].ms, expected[i].ms) << i;
        EXPECT_EQ(rig.m_unit.m_writes[i].bytes, expected[i].bytes) << i;
    }
    // Input dropped at start, at the first send tick, and after each complete echo.
    EXPECT_EQ(rig.m_unit.m_resetTimes, (std::vector<std::int64_t>{0, 700, 1400, 2800}));
    EXPECT_EQ(rig.m_messageTimes, (Timed{{2800, kCompleted}}));
    EXPECT_EQ(rig.m_prompter.m_messages[0].type, MB_ICONINFORMATION);
    // "21 %" is 71 of 334 bytes (21.3 %), cut down. A packet counts as sent when it is written,
    // before its echo is checked.
    EXPECT_EQ(rig.m_percents, (Timed{{0, ""}, {700, "21 %"}, {2100, "100 %"}, {2800, "0 %"}}));
    ASSERT_GE(rig.m_progress.size(), 3u);
    EXPECT_EQ(rig.m_progress.front().upper, 334);
    std::vector<int> positions;
    for (const auto& p : rig.m_progress)
        positions.push_back(p.pos);
    // The first entry is the one that set the range; then the start position 0, 71 after packet 1,
    // 334 after packet 2, and 0 at the end.
    EXPECT_EQ(positions, (std::vector<int>{0, 0, 71, 334, 0}));
    EXPECT_EQ(ReadFile("Recv.txt"), LogText(rig.m_echoed));
    EXPECT_EQ(rig.m_dlg.m_faults.closes, 1);
    // After a completed run this global flag is back to 0.
    EXPECT_EQ(g_firstPacketPending, 0);
    ExpectEndedOnce(rig, 2800);
}

TEST_F(TransferTest, ASecondRunStartsCleanAndShowsThePercentageLeftByTheFirst) {
    WriteImage({64, 64});
    TransferRig rig;
    rig.m_script.silent = {0};
    // Packet 1's echo never comes. With 71 of 142 bytes sent (50 %), the time-out shows its
    // message.
    rig.Run();
    EXPECT_EQ(rig.m_prompter.Texts(), Texts{kTimeOut});

    rig.m_percents.clear();
    rig.m_prompter.m_messages.clear();
    rig.m_script.silent.clear();
    std::filesystem::remove("Recv.txt");
    const std::int64_t start = rig.m_host.NowMs();
    // From its own start, the second run keeps the same 2800 ms timeline as an undisturbed first
    // run.
    EXPECT_EQ(rig.Run() - start, 2800);
    EXPECT_EQ(rig.m_prompter.Texts(), Texts{kCompleted});
    // The first percentage recorded is the "0 %" that the first run's end left, not the empty text
    // that a new dialog shows at 0.
    EXPECT_EQ(rig.m_percents.front(), (std::pair<std::int64_t, std::string>{start, "0 %"}));
    EXPECT_TRUE(std::filesystem::exists("Recv.txt"));
}

TEST_F(TransferTest, AnEchoInPiecesIsGatheredOverPollTicks) {
    const auto packets = WriteImage({512, 64});
    TransferRig rig;
    rig.m_script.pieces = 3; // pieces 100, 800 and 1500 ms after each write
    // Packet 1 written at 700; pieces readable at 800, 1500, 2200; complete at the
    // poll tick of 2800. Packet 2 at 3500; complete at 5600.
    EXPECT_EQ(rig.Run(), 5600);
    EXPECT_EQ(rig.WriteTimes(), (std::vector<std::int64_t>{0, 700, 3500, 5600}));
    EXPECT_EQ(rig.DataWrites(), packets);
    EXPECT_EQ(rig.m_prompter.Texts(), Texts{kCompleted});
    EXPECT_EQ(ReadFile("Recv.txt"), LogText(rig.m_echoed));
    // An echo that is merely incomplete is no mismatch; only a whole echo is compared.
    EXPECT_EQ(rig.m_dlg.m_nRetries, 0);
}

struct DroppedCase {
    const char* name;
    Bytes extra;
    Bytes vectorAnswer;
};

// Both kinds of junk go when input is dropped: at the first send tick, and after each complete
// echo.
TEST_F(TransferTest, BytesBeyondTheEchoAndTheAnswerToTheVectorPageAreDroppedUnlogged) {
    const std::vector<DroppedCase> cases{
        {"extra bytes behind each echo", ToBytes("\r\nEXTRA"), {}},
        {"junk after the vector page", {}, Bytes(300, 0x5A)},
        {"both", Bytes(40, 0xEE), ToBytes("ACK\r\nOK")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The zero-length last packet makes the check pass without any echo bytes.
        const auto packets = WriteImage({64, 128, 0});
        TransferRig rig;
        rig.m_script.extra = c.extra;
        rig.m_script.vectorAnswer = c.vectorAnswer;
        rig.Run();
        EXPECT_EQ(rig.m_prompter.Texts(), Texts{kCompleted});
        EXPECT_EQ(rig.DataWrites(), packets); // no retransmission
        // Only the echoes are logged, none of the dropped bytes.
        EXPECT_EQ(ReadFile("Recv.txt"), LogText(rig.m_echoed));
    }
}

struct RetryCase {
    const char* name;
    std::vector<int> lengths;
    // Indexes of image-packet writes, counted from 0 across the transfer with retransmissions
    // included.
    std::set<int> corrupt;
    std::vector<int> written; // the image packets written, in order
    bool completed;
};

TEST_F(TransferTest, ThreeRetransmissionsPerTransferAndTheFourthMismatchEndsIt) {
    // The limit holds per transfer, not per packet. In the third case, writes 0, 2 and 4 use up
    // the three retransmissions, and the bad echo of write 5 ends the transfer before the end
    // packet.
    const std::vector<RetryCase> cases{
        {"one on each of three packets", {64, 64, 64}, {0, 2, 4}, {0, 0, 1, 1, 2, 2}, true},
        {"three on one packet", {64, 64}, {0, 1, 2}, {0, 0, 0, 0, 1}, true},
        {"fourth on a later packet", {64, 64, 64}, {0, 2, 4, 5}, {0, 0, 1, 1, 2, 2}, false},
        {"four on one packet", {64, 64}, {0, 1, 2, 3}, {0, 0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto packets = WriteImage(c.lengths);
        TransferRig rig;
        rig.m_script.corrupt = c.corrupt;
        rig.Run();
        std::vector<Bytes> expected;
        for (int i : c.written)
            expected.push_back(packets[i]);
        EXPECT_EQ(rig.DataWrites(), expected);
        EXPECT_EQ(rig.EndPacketSent(), c.completed);
        EXPECT_EQ(rig.m_prompter.Texts(), Texts{c.completed ? kCompleted : kFeedback});
        if (!c.completed) {
            // A failed transfer shows a stop icon.
            EXPECT_EQ(rig.m_prompter.m_messages[0].type, MB_ICONSTOP);
        }
        // Retransmissions move neither the percentage nor the progress: one change
        // per packet sent, besides the start and the end.
        const std::set<int> sent(c.written.begin(), c.written.end());
        EXPECT_EQ(rig.m_percents.size(), sent.size() + 2);
        EXPECT_EQ(rig.m_progress.size(), sent.size() + 3);
        // Every echo is logged, the mismatching ones included.
        EXPECT_EQ(ReadFile("Recv.txt"), LogText(rig.m_echoed));
        ExpectEndedOnce(rig, rig.m_host.NowMs());
    }
}

TEST_F(TransferTest, ARetransmissionIsWrittenAtThePollTickThatFoundTheMismatch) {
    const auto packets = WriteImage({64});
    TransferRig rig;
    rig.m_script.corrupt = {0};
    // Packet at 700, mismatch found at 1400 and the packet written again at that same tick, match
    // and end packet at 2100.
    EXPECT_EQ(rig.Run(), 2100);
    EXPECT_EQ(rig.WriteTimes(), (std::vector<std::int64_t>{0, 700, 1400, 2100}));
    EXPECT_EQ(rig.DataWrites(), (std::vector<Bytes>{packets[0], packets[0]}));
    EXPECT_EQ(rig.m_dlg.m_nRetries, 1);
}

// What was on the wire when the closing message was shown, for a last echo that
// matches: the end packet must have gone out whole before success is claimed.
struct EndPacketCase {
    const char* name;
    int goesOut; // bytes of the end packet that leave the port
    std::string message;
    unsigned type;
    FlashResult result;
};

TEST_F(TransferTest, SuccessIsShownOnlyOnceTheWholeEndPacketWentOut) {
    const std::vector<EndPacketCase> cases{
        {"whole", 5, kCompleted, MB_ICONINFORMATION, FlashResult::Completed},
        {"cut short", 3, kEndPacketFailedMessage, MB_ICONSTOP, FlashResult::TransferFailed},
        {"line gone", 0, kEndPacketFailedMessage, MB_ICONSTOP, FlashResult::TransferFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteImage({64, 64});
        TransferRig rig;
        // Only the end packet falls short; every other write goes out whole.
        rig.m_unit.m_goesOut = [&c](const Bytes& b) {
            return TransferRig::IsEndPacket(b) ? c.goesOut : static_cast<int>(b.size());
        };
        std::vector<Bytes> lastWriteAtMessage;
        // The write that was last when each message was shown is recorded, to check the order of
        // the end packet and the message.
        rig.m_onShow = [&rig, &lastWriteAtMessage](const ScriptedPrompter::Message&) {
            lastWriteAtMessage.push_back(rig.m_unit.m_writes.back().bytes);
        };
        EXPECT_EQ(rig.Run(), 2800);
        ASSERT_EQ(rig.m_prompter.m_messages.size(), 1u);
        EXPECT_EQ(rig.m_prompter.m_messages[0].text, c.message);
        EXPECT_EQ(rig.m_prompter.m_messages[0].type, c.type);
        // In every case the end packet was tried before the message, and the message tells whether
        // it went out whole.
        EXPECT_EQ(lastWriteAtMessage, std::vector<Bytes>{EndPacketBytes()});
        EXPECT_EQ(rig.m_dlg.m_result, c.result);
        ExpectEndedOnce(rig, 2800);
    }
}

// A unit that falls silent after a mismatching echo: the retransmission re-arms the
// time-out, which then ends the transfer 5000 ms after the retransmission.
TEST_F(TransferTest, ASilentUnitAfterAMismatchTimesOutFiveSecondsAfterTheRetransmission) {
    struct Case {
        const char* name;
        std::set<int> silent;
        std::set<int> partial;
    };
    // Index 1 is the second image-packet write, the retransmission of packet 1.
    const Case cases[] = {{"no echo of the retransmission", {1}, {}},
                          {"half an echo of the retransmission", {}, {1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteImage({64, 64});
        TransferRig rig;
        rig.m_script.corrupt = {0};
        rig.m_script.silent = c.silent;
        rig.m_script.partial = c.partial;
        // A transfer that never ends is ended here, far beyond its time-out.
        rig.m_host.After(60000, [&rig] { rig.m_host.Abort(); });
        // Packet 1 at 700, its bad echo found at 1400 and the packet written again.
        EXPECT_EQ(rig.Run(), 6400);
        EXPECT_EQ(rig.WriteTimes(), (std::vector<std::int64_t>{0, 700, 1400}));
        // 6400 is 1400 + 5000. With 71 of 142 bytes sent (50 %), the time-out message is shown.
        EXPECT_EQ(rig.m_messageTimes, (Timed{{6400, kTimeOut}}));
        EXPECT_EQ(rig.m_dlg.m_result, FlashResult::TransferFailed);
        ExpectEndedOnce(rig, 6400);
    }
}

// The view reuses its transfer dialog: whatever a first run leaves behind, the
// next run on the same object starts from a clean state. The second run sends
// packets of 128 and 64 bytes, the first echo corrupted once.
struct SecondRunCase {
    const char* name;
    std::vector<int> firstLengths;
    std::set<int> corrupt;
    std::set<int> partial;
    std::int64_t stopAtMs; // 0: no STOP
    Texts firstMessages;
};

TEST_F(TransferTest, ASecondRunOnTheSameDialogStartsClean) {
    // The first runs leave, in turn, three retries spent, a STOP on the last packet, and a
    // time-out on a half echo; the second run must not carry any of them.
    const std::vector<SecondRunCase> cases{
        {"three retransmissions, then completion", {64, 64}, {0, 1, 2}, {}, 0, {kCompleted}},
        {"reached the last packet, then stopped", {64}, {}, {}, 800, {kStopQuestion}},
        {"timed out on half an echo", {64, 64}, {}, {0}, 0, {kTimeOut}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteImage(c.firstLengths);
        TransferRig rig;
        rig.m_script.corrupt = c.corrupt;
        rig.m_script.partial = c.partial;
        if (c.stopAtMs) {
            rig.m_prompter.Answer({IDOK});
            rig.m_host.After(c.stopAtMs, [&rig] { rig.m_host.Click(IDC_STOP); });
        }
        rig.Run();
        ASSERT_EQ(rig.m_prompter.Texts(), c.firstMessages);

        const auto packets = WriteImage({128, 64});
        const int writesSoFar = static_cast<int>(rig.DataWrites().size());
        // A fresh script, so nothing from the first run corrupts, silences or cuts echoes in this
        // one.
        rig.m_script = EchoScript{};
        // writesSoFar is counted before m_writes is cleared below; the script gives this run's
        // first image-packet write that index.
        rig.m_script.corrupt = {writesSoFar};
        rig.m_unit.m_writes.clear();
        rig.m_echoed.clear();
        rig.m_prompter.m_messages.clear();
        // A transfer that never ends is aborted here, long after any time-out.
        rig.m_host.After(60000, [&rig] { rig.m_host.Abort(); });
        const std::int64_t start = rig.m_host.NowMs();
        // Packet 1 at 700, again at 1400, accepted at 2100; packet 2 at 2800, end at 3500.
        EXPECT_EQ(rig.Run() - start, 3500);
        EXPECT_EQ(rig.DataWrites(), (std::vector<Bytes>{packets[0], packets[0], packets[1]}));
        EXPECT_EQ(rig.m_prompter.Texts(), Texts{kCompleted});
        // 1, not the 3 the first case left: the retry count starts from 0 on each run.
        EXPECT_EQ(rig.m_dlg.m_nRetries, 1);
        EXPECT_EQ(ReadFile("Recv.txt"), LogText(rig.m_echoed));
    }
}

struct TimeOutCase {
    const char* name;
    std::vector<int> lengths;
    std::set<int> silent;
    std::set<int> partial;
    std::int64_t endMs;
    Texts messages;
};

TEST_F(TransferTest, TimeOutShowsItsMessageOnlyBelowNinetyNinePercent) {
    const std::vector<TimeOutCase> cases{
        // 519 of 526 bytes sent: 98.67 %.
        {"silent first packet", {512, 0}, {0}, {}, 5700, {kTimeOut}},
        {"half an echo", {512, 0}, {}, {0}, 5700, {kTimeOut}},
        // 989 of 1000: 98.9 %. Packet 2 written at 2100.
        {"98.9 percent", {512, 463, 4}, {1}, {}, 7100, {kTimeOut}},
        // 693 of 700: 99.0 %, no message.
        {"99.0 percent", {512, 167, 0}, {1}, {}, 7100, {}},
        {"last packet", {64, 64}, {1}, {}, 7100, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteImage(c.lengths);
        TransferRig rig;
        rig.m_script.silent = c.silent;
        rig.m_script.partial = c.partial;
        // The end is the silent packet's write time plus 5000: 700 + 5000 = 5700, or 2100 + 5000 =
        // 7100.
        EXPECT_EQ(rig.Run(), c.endMs);
        EXPECT_EQ(rig.m_prompter.Texts(), c.messages);
        for (const auto& m : rig.m_prompter.m_messages)
            EXPECT_EQ(m.type, MB_ICONSTOP);
        // The end packet is not sent even when the time-out shows no message.
        EXPECT_FALSE(rig.EndPacketSent());
        EXPECT_EQ(ReadFile("Recv.txt"), LogText(rig.m_echoed));
        ExpectEndedOnce(rig, c.endMs);
    }
}

// Marks an Escape press in the presses list; any other value is clicked as a button id.
constexpr int kEscape = -1;

struct StopCase {
    const char* name;
    std::vector<std::pair<std::int64_t, int>> presses; // (ms, button id or kEscape)
    std::vector<int> answers;
    std::set<int> silent;
    Timed messages;
    std::int64_t endMs;
    std::size_t packetsWritten;
    bool completed;
};

// The question comes at the tick after the press, send or poll. OK ends the transfer at that tick,
// before any further write. Cancel goes on as if nothing had been pressed, so a later press asks
// again.
TEST_F(TransferTest, StopAsksAtTheNextSendOrPollTick) {
    // Two packets of 64 bytes; undisturbed: packet 1 at 700, echo checked at 1400,
    // packet 2 at 2100, checked and ended at 2800.
    const std::vector<StopCase> cases{
        {"while awaiting the echo, OK",
         {{800, IDC_STOP}},
         {IDOK},
         {},
         {{1400, kStopQuestion}},
         1400,
         1,
         false},
        {"Escape is STOP", {{800, kEscape}}, {IDOK}, {}, {{1400, kStopQuestion}}, 1400, 1, false},
        // Enter presses the only button.
        {"Enter is STOP", {{800, IDOK}}, {IDOK}, {}, {{1400, kStopQuestion}}, 1400, 1, false},
        {"while waiting to send, OK",
         {{1500, IDC_STOP}},
         {IDOK},
         {},
         {{2100, kStopQuestion}},
         2100,
         1,
         false},
        {"Cancel goes on",
         {{1500, IDC_STOP}},
         {IDCANCEL},
         {},
         {{2100, kStopQuestion}, {2800, kCompleted}},
         2800,
         2,
         true},
        {"Cancel, then a later STOP asks again",
         {{300, IDC_STOP}, {1500, IDC_STOP}},
         {IDCANCEL, IDOK},
         {},
         {{700, kStopQuestion}, {2100, kStopQuestion}},
         2100,
         1,
         false},
        // The echo never comes: the question at 1400 is answered OK before the
        // time-out (5700) could act.
        {"silent unit", {{800, IDC_STOP}}, {IDOK}, {0}, {{1400, kStopQuestion}}, 1400, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteImage({64, 64});
        TransferRig rig;
        rig.m_script.silent = c.silent;
        for (int a : c.answers)
            rig.m_prompter.Answer({a});
        for (const auto& [ms, id] : c.presses)
            rig.m_host.After(ms, [&rig, id = id] {
                if (id == kEscape)
                    rig.m_host.Escape();
                else
                    rig.m_host.Click(id);
            });
        EXPECT_EQ(rig.Run(), c.endMs);
        EXPECT_EQ(rig.m_messageTimes, c.messages);
        EXPECT_EQ(rig.DataWrites().size(), c.packetsWritten);
        EXPECT_EQ(rig.EndPacketSent(), c.completed);
        // The first message is always the OK/Cancel question.
        EXPECT_EQ(rig.m_prompter.m_messages[0].type, MB_OKCANCEL);
        // The log is closed exactly once, whether the transfer was stopped, went on or completed.
        EXPECT_EQ(rig.m_dlg.m_faults.closes, 1);
        ExpectEndedOnce(rig, c.endMs);
    }
}

TEST_F(TransferTest, ATimeOutWhileTheStopQuestionIsOpenEndsTheTransferOnce) {
    for (int answer : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(answer == IDOK ? "answered OK" : "answered Cancel");
        WriteImage({64, 64});
        TransferRig rig;
        rig.m_script.delayMs = 6000; // the echo comes while the question is open
        rig.m_prompter.Answer({answer});
        rig.m_host.After(800, [&rig] { rig.m_host.Click(IDC_STOP); });
        // The question stays open 10 s: the time-out (5700) fires inside it.
        rig.m_onShow = [&rig](const ScriptedPrompter::Message& m) {
            if (m.text == kStopQuestion)
                rig.m_host.Advance(10000);
        };
        // 11400 is the question at 1400 plus the 10000 ms it stays open. The run ends only when
        // the question is answered, yet the transfer already ended at 5700.
        EXPECT_EQ(rig.Run(), 11400);
        EXPECT_EQ(rig.m_messageTimes, (Timed{{1400, kStopQuestion}, {5700, kTimeOut}}));
        // No packet 2 is written even after Cancel, because the transfer had already ended.
        EXPECT_EQ(rig.WriteTimes(), (std::vector<std::int64_t>{0, 700}));
        EXPECT_EQ(rig.m_dlg.m_faults.closes, 1);
        EXPECT_EQ(rig.m_percents.back(), (std::pair<std::int64_t, std::string>{5700, "0 %"}));
        EXPECT_EQ(rig.m_view.m_pImage, nullptr);
        EXPECT_FALSE(rig.m_dlg.IsRunning());
    }
}

TEST_F(TransferTest, ATimeOutWhileTheLogFailureIsShownEndsTheTransferOnce) {
    WriteImage({64, 64});
    TransferRig rig;
    rig.m_dlg.m_faults.failWriteAt = 3; // the label and two bytes go in, the third fails
    rig.m_onShow = [&rig](const ScriptedPrompter::Message& m) {
        if (m.text == "Fail to write Recv.txt file!")
            rig.m_host.Advance(10000);
    };
    // 11400 is the failure message at 1400 plus the 10000 ms it stays open.
    EXPECT_EQ(rig.Run(), 11400);
    EXPECT_EQ(rig.m_messageTimes,
              (Timed{{1400, "Fail to write Recv.txt file!"}, {5700, kTimeOut}}));
    EXPECT_EQ(rig.WriteTimes(), (std::vector<std::int64_t>{0, 700}));
    EXPECT_EQ(rig.m_dlg.m_faults.closes, 1);
    EXPECT_EQ(rig.m_dlg.m_faults.writes, 4); // nothing after the failing write
    // The log keeps the label and the two bytes written before the failure.
    EXPECT_EQ(ReadFile("Recv.txt"), "<00000> 01 02 ");
    EXPECT_EQ(rig.m_percents.back(), (std::pair<std::int64_t, std::string>{5700, "0 %"}));
    EXPECT_EQ(rig.m_view.m_pImage, nullptr);
    EXPECT_FALSE(rig.m_dlg.IsRunning());
}

struct ProgressCase {
    int lastLength; // after 126 packets of 512 data bytes (65394 bytes)
    int total;
    int firstPos;
};

// 126 packets of 519 bytes make 65394. A last length of 132 adds 139, giving 65533, which fits,
// and the first position stays 519. A last length of 133 adds 140, giving 65534, one over, so
// positions are scaled: 519 × 65533 / 65534 = 518.99, shown as 518.
TEST_F(TransferTest, ProgressRangeStopsAt65533AndLargerImagesAreScaled) {
    const std::vector<ProgressCase> cases{
        {132, 65533, 519},
        {133, 65534, 518},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        std::vector<int> lengths(126, 512);
        lengths.push_back(c.lastLength);
        WriteImage(lengths);
        TransferRig rig;
        rig.Run();
        ASSERT_EQ(rig.m_prompter.Texts(), Texts{kCompleted});
        // Range, start position, one position per packet, 0 at the end.
        ASSERT_EQ(rig.m_progress.size(), 127u + 3);
        EXPECT_EQ(rig.m_progress[0].lower, 0);
        EXPECT_EQ(rig.m_progress[0].upper, 65533);
        EXPECT_EQ(rig.m_progress[1].pos, 0);
        EXPECT_EQ(rig.m_progress[2].pos, c.firstPos);
        // The last packet brings the position to the top of the range in both cases.
        EXPECT_EQ(rig.m_progress[128].pos, 65533);
        EXPECT_EQ(rig.m_progress[129].pos, 0);
        EXPECT_EQ(rig.m_percents[rig.m_percents.size() - 2].second, "100 %");
    }
}

TEST_F(TransferTest, ZeroLengthPacketsMatchAtOnceAndThePercentageIsTruncated) {
    WriteImage({0, 0, 0}); // 21 bytes: 7, 14, 21 sent
    TransferRig rig;
    rig.m_script.extra = ToBytes("junk"); // a unit that answers anyway
    // Packets at 700, 2100 and 3500, each matched at the poll tick after it with no echo bytes,
    // and the end packet at 4200.
    EXPECT_EQ(rig.Run(), 4200);
    for (const auto& w : rig.DataWrites())
        EXPECT_EQ(w.size(), 7u);
    EXPECT_EQ(rig.WriteTimes(), (std::vector<std::int64_t>{0, 700, 2100, 3500, 4200}));
    // 14 of 21 bytes is 66.7 %, shown as 66 %, not rounded.
    EXPECT_EQ(rig.m_percents,
              (Timed{{0, ""}, {700, "33 %"}, {2100, "66 %"}, {3500, "100 %"}, {4200, "0 %"}}));
    // The unit's junk is dropped and nothing is echoed, so the log holds just its first label.
    EXPECT_EQ(ReadFile("Recv.txt"), "<00000> ");
    EXPECT_TRUE(rig.EndPacketSent());
}

TEST_F(TransferTest, AnEmptyOrMissingImageSendsNothingAndLeavesTheLogAlone) {
    for (const bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "empty tmp.bin" : "missing tmp.bin");
        std::filesystem::remove("tmp.bin");
        if (empty)
            WriteFile("tmp.bin", Bytes{});
        WriteFile("Recv.txt", ToBytes("earlier run"));
        TransferRig rig;
        // The run ends at its very start.
        EXPECT_EQ(rig.Run(), 0);
        EXPECT_TRUE(rig.m_unit.m_writes.empty());
        // An empty image ends silently; only a missing one shows a message.
        EXPECT_EQ(rig.m_prompter.Texts(), empty ? Texts{} : Texts{"Read BIN file data error!"});
        EXPECT_EQ(ReadFile("Recv.txt"), "earlier run");
        // The log is never opened, so the earlier file stays as it was.
        EXPECT_EQ(rig.m_dlg.m_faults.closes, 0);
        ExpectEndedOnce(rig, 0);
    }
}

struct MalformedCase {
    const char* name;
    Bytes image;
    std::string detail;
};

TEST_F(TransferTest, AMalformedImageIsRefusedBeforeAnythingIsSent) {
    Bytes wrongLength = MakePacket(0x8000, 64);
    // Byte 1 is the low byte of the packet length: 71 becomes 72 (0x48), while the data length
    // stays 64.
    wrongLength[1] = 0x48;
    const Bytes good = MakePacket(0x8000, 64);
    Bytes cut = MakePacket(0x8200, 64);
    cut.pop_back();
    // Packets are numbered from 1 and offsets from 0. In the last case, the packet length and the
    // data length are both 0xFFFF, yet the message names the data length, so that check comes
    // first.
    const std::vector<MalformedCase> cases{
        {"data length above 512", MakePacket(0x8000, 513),
         "packet 1 at byte 0 announces 513 data bytes, more than 512"},
        {"runs past the end", Concat({good, cut}),
         "packet 2 at byte 71 needs 71 bytes, only 70 are left"},
        {"a piece shorter than a header", Concat({good, Bytes{0x00, 0x47, 0x00}}),
         "packet 2 at byte 71 is cut short: 3 bytes left, a header needs 7"},
        {"packet length disagrees", Concat({good, wrongLength}),
         "packet 2 at byte 71 gives its length as 72, its header and 64 data bytes make 71"},
        {"huge data length", Concat({good, Bytes{0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF}}),
         "packet 2 at byte 71 announces 65535 data bytes, more than 512"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove("Recv.txt");
        WriteFile("tmp.bin", c.image);
        TransferRig rig;
        EXPECT_EQ(rig.Run(), 0);
        EXPECT_TRUE(rig.m_unit.m_writes.empty());
        ASSERT_EQ(rig.m_prompter.m_messages.size(), 1u);
        EXPECT_EQ(rig.m_prompter.m_messages[0].text,
                  "tmp.bin is not a valid packet image: " + c.detail +
                      ".\nNothing was sent. Open the S2 file again to rebuild it.");
        EXPECT_EQ(rig.m_prompter.m_messages[0].type, MB_ICONSTOP);
        // A refused image leaves no log file behind.
        EXPECT_FALSE(std::filesystem::exists("Recv.txt"));
        ExpectEndedOnce(rig, 0);
    }
}

} // namespace
