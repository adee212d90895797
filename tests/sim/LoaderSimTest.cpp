// The loader's protocol without a line: bytes in, transmissions and report out.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>

#include "flash/Packets.h"
#include "sim/LoaderSim.h"
#include "support/Bytes.h"
#include "support/Packets.h"

namespace {

// Data for packet `seed`, different for every seed.
Bytes Data(std::size_t n, unsigned seed) {
    return Pattern(n, seed * 31, 7);
}

// Appends the bytes of every transmission in the order sent and drops the second field of each
// one, so tests that care only about content can compare a single Bytes. An empty list gives an
// empty Bytes.
Bytes Joined(const std::vector<Transmission>& ts) {
    Bytes all;
    for (const Transmission& t : ts)
        all.insert(all.end(), t.bytes.begin(), t.bytes.end());
    return all;
}

// Counts differing positions over the common length, plus the difference in length. For example, a
// 64-byte echo with one flipped byte against its 64 data bytes gives 1, and an empty echo against
// 64 bytes gives 64.
std::size_t Differences(const Bytes& a, const Bytes& b) {
    std::size_t n = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        n += a[i] != b[i];
    return n;
}

class LoaderSimTest : public ::testing::Test {
  protected:
    // The simulator is built on first use, so a test can set m_options beforehand. After
    // m_sim.reset() the next call builds a fresh simulator from the current options, while m_out
    // and m_report carry on.
    LoaderSim& Sim() {
        if (!m_sim)
            m_sim = std::make_unique<LoaderSim>(m_options, m_report);
        return *m_sim;
    }
    // Feeds the bytes and returns everything the unit sends in answer.
    Bytes Feed(const Bytes& bytes) {
        // Every feed uses time 0.0, so report timestamps do not depend on the order of the tests.
        Sim().Receive(bytes.data(), bytes.size(), 0.0);
        return Joined(Sim().TakeTransmissions());
    }
    // These are ASSERTs inside a void helper, so a fatal failure returns only from the helper and
    // not from the calling test.
    void EnterDataPhase() {
        ASSERT_EQ(Feed(EntryCommandBytes()), ToBytes("ACK"));
        ASSERT_EQ(Feed(VectorPageBytes()), VectorData());
    }
    // Holds everything written since the last m_out.str(""), which tests call to clear the report
    // between cases.
    std::string Report() const { return m_out.str(); }

    // Read only when a simulator is built, through Sim() or a local LoaderSim, so changes after
    // that need a reset.
    SimOptions m_options;
    std::ostringstream m_out;
    // Built from m_out, so m_out must stay declared above it. It is shared by every simulator the
    // fixture builds, so its violation count adds up across cases.
    SimReport m_report{m_out};
    // Declared last so it is destroyed first, before the report it was given.
    std::unique_ptr<LoaderSim> m_sim;
};

TEST_F(LoaderSimTest, EachAnswerModeSendsItsBytesAndEntersTheLoaderOnlyAfterAnAck) {
    struct Case {
        AnswerMode mode;
        std::vector<Transmission> answer;
        bool entersLoader;
    };
    // The second field of each expected Transmission is 250, the answerDelayMs set below, and for
    // the second piece of the split answer it is 700, the splitPauseMs.
    const Case cases[] = {
        {AnswerMode::Ack, {{ToBytes("ACK"), 250}}, true},
        {AnswerMode::AckCrLf, {{ToBytes("ACK\r\n"), 250}}, true},
        {AnswerMode::NakCr, {{ToBytes("NAK\r"), 250}}, false},
        {AnswerMode::Nak, {{ToBytes("NAK"), 250}}, false},
        {AnswerMode::CrLfAck, {{ToBytes("\r\nACK"), 250}}, true},
        {AnswerMode::Silent, {}, false},
        {AnswerMode::Split, {{ToBytes("AC"), 250}, {ToBytes("K"), 700}}, true},
    };
    // Each case builds its own LoaderSim rather than using Sim(), so it picks up that case's
    // options without a reset.
    for (const Case& c : cases) {
        SCOPED_TRACE(AnswerName(c.mode));
        m_out.str("");
        m_options.answer = c.mode;
        m_options.answerDelayMs = 250;
        m_options.splitPauseMs = 700;
        LoaderSim sim(m_options, m_report);
        // Line noise and a false start before the real command are ignored.
        const Bytes noisy = Concat({ToBytes("\r\nxyKX6"), EntryCommandBytes()});
        sim.Receive(noisy.data(), noisy.size(), 0.0);
        EXPECT_EQ(sim.TakeTransmissions(), c.answer);
        EXPECT_NE(Report().find("noise: ignored outside the loader, 7 bytes: 0D 0A 78 79 4B 58 36"),
                  std::string::npos)
            << Report();

        // The vector page is echoed only when the answer entered the loader. After a NAK or
        // silence the same bytes are outside-loader input and get no reply.
        const Bytes v = VectorPageBytes();
        sim.Receive(v.data(), v.size(), 0.0);
        EXPECT_EQ(Joined(sim.TakeTransmissions()), c.entersLoader ? VectorData() : Bytes{});
        // A second entry command is answered again, in or out of the loader.
        sim.Receive(EntryCommandBytes().data(), EntryCommandBytes().size(), 0.0);
        EXPECT_EQ(sim.TakeTransmissions(), c.answer);
        // Both entry commands count as handshakes whatever the answer mode, silent and NAK
        // included.
        EXPECT_EQ(sim.Handshakes(), 2);
    }
}

TEST_F(LoaderSimTest, EntryCommandIsRecognisedOnlyWhenComplete) {
    const Bytes entry = EntryCommandBytes();
    // The bound i + 1 < size leaves out the last byte, so every prefix of the command is fed one
    // byte at a time without completing it.
    for (std::size_t i = 0; i + 1 < entry.size(); ++i)
        EXPECT_TRUE(Feed({entry[i]}).empty());
    EXPECT_EQ(Sim().Handshakes(), 0);
    EXPECT_EQ(Feed({entry.back()}), ToBytes("ACK"));
    EXPECT_EQ(Sim().Handshakes(), 1);
    // The host sends it twice (second handshake run): answered twice, not an end.
    EXPECT_EQ(Feed(EntryCommandBytes()), ToBytes("ACK"));
    EXPECT_FALSE(Sim().EndReceived());
}

TEST_F(LoaderSimTest, ResultDoesNotDependOnHowTheBytesArriveInPieces) {
    // Spoils the first echo of image packet 2, so the script below contains a retransmission that
    // the report must describe identically for every chunking.
    m_options.corruptEchoOnce = {2};
    const Bytes p2 = MakePacket(0x008200, Data(64, 2));
    // The script holds leading noise, two handshakes, the vector page, packet 1 (512 bytes at
    // 008000), packet 2 twice, packet 3 (128 bytes at 1F0040) and the end packet.
    const Bytes script = Concat({ToBytes("\x01noise"), EntryCommandBytes(), EntryCommandBytes(),
                                 VectorPageBytes(), MakePacket(0x008000, Data(512, 1)), p2, p2,
                                 MakePacket(0x1F0040, Data(128, 3)), EndPacketBytes()});

    // Each run gets its own report and simulator, and the generator is seeded with 7, so the
    // random chunking is the same every time the test runs.
    auto run = [&](std::size_t (*chunk)(std::mt19937&)) {
        std::ostringstream out;
        SimReport report(out);
        LoaderSim sim(m_options, report);
        std::mt19937 rng(7);
        Bytes sent;
        for (std::size_t pos = 0; pos < script.size();) {
            // Clamps the last chunk to what is left. The whole-script lambda asks for 1 << 20
            // bytes, which is larger than the script, so it feeds everything in one call.
            const std::size_t n = std::min(chunk(rng), script.size() - pos);
            sim.Receive(script.data() + pos, n, 0.0);
            const Bytes b = Joined(sim.TakeTransmissions());
            sent.insert(sent.end(), b.begin(), b.end());
            pos += n;
        }
        sim.Finish(0.0);
        EXPECT_TRUE(sim.EndReceived());
        // The tuple is compared with ==, so the echoed bytes, the stored ranges and the full
        // report text must all match between runs.
        return std::make_tuple(sent, sim.Memory().Ranges(), out.str());
    };
    const auto whole = run([](std::mt19937&) -> std::size_t { return 1 << 20; });
    const auto bytewise = run([](std::mt19937&) -> std::size_t { return 1; });
    const auto random = run([](std::mt19937& r) -> std::size_t { return 1 + r() % 97; });
    EXPECT_EQ(whole, bytewise);
    EXPECT_EQ(whole, random);

    // The spoiled first echo of packet 2 has byte 32 of its 64 data bytes inverted. This is half
    // the data length, as 64 of 128 is in the corrupt-once test.
    Bytes corrupted = Data(64, 2);
    corrupted[32] = static_cast<std::uint8_t>(~corrupted[32]);
    // The expected echo is two ACKs (one per entry command), the vector data, then every image
    // echo in order: packet 2's spoiled echo, then its intact retransmission. The end packet gets
    // no echo.
    const Bytes expected = Concat(
        {ToBytes("ACKACK"), VectorData(), Data(512, 1), corrupted, Data(64, 2), Data(128, 3)});
    EXPECT_EQ(std::get<0>(whole), expected);
    // Ends are inclusive. 0x8000 + 512 + 64 = 0x8240, so packet 2 at 0x8200 joins packet 1 into
    // one range ending at 0x823F, and 0x1F0040 + 128 - 1 = 0x1F00BF.
    const std::vector<UnitMemory::Range> ranges = {
        {0x008000, 0x00823F}, {0x00FF00, 0x00FFFF}, {0x1F0040, 0x1F00BF}};
    EXPECT_EQ(std::get<1>(whole), ranges);
    const std::string& report = std::get<2>(whole);
    EXPECT_NE(report.find("packet 2: retransmission 1 (its echo was corrupted)"), std::string::npos)
        << report;
    // "3 image packets" counts packet 2 once, although it was sent twice.
    EXPECT_NE(report.find("summary: 2 handshakes, 1 vector page, 3 image packets, 1 "
                          "retransmission, 0 violations, end packet received"),
              std::string::npos)
        << report;
}

TEST_F(LoaderSimTest, VectorPagePacketIsCheckedByteForByteAndStoredAnyway) {
    struct Case {
        const char* name;
        Bytes packet;
        const char* violation; // empty: none expected
    };
    Bytes oneByteOff = VectorPageBytes();
    // Seven header bytes precede the data, so data byte 100 is packet byte 107, the position the
    // expected message names.
    oneByteOff[7 + 100] ^= 0x01;
    const Bytes vectorData = VectorData();
    // 255 data bytes make a 262-byte packet against the expected 256 + 7 = 263.
    const Bytes shortPage = MakePacket(0x00FF00, Bytes(vectorData.begin(), vectorData.end() - 1));
    const Case cases[] = {
        {"exact", VectorPageBytes(), ""},
        {"one byte off", oneByteOff,
         "vector page packet differs from the expected one in 1 byte, first at byte 107: A6, "
         "expected A7"},
        {"255 data bytes", shortPage, "vector page packet is 262 bytes long, not 263"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_out.str("");
        // Each case starts from a new simulator outside the loader. m_report is kept, so its
        // counts keep growing.
        m_sim.reset();
        ASSERT_EQ(Feed(EntryCommandBytes()), ToBytes("ACK"));
        // The echo is the packet's own data after the 7-byte header, even when that data differs
        // from the expected vector page.
        const Bytes data(c.packet.begin() + 7, c.packet.end());
        EXPECT_EQ(Feed(c.packet), data);
        // The data lands from 0xFF00 in every case, the malformed ones included.
        for (std::size_t i = 0; i < data.size(); ++i)
            ASSERT_EQ(Sim().Memory().Read(0xFF00 + static_cast<std::uint32_t>(i)), data[i]);
        // An empty violation text means no violation is expected. The check tests its first
        // character.
        if (*c.violation) {
            EXPECT_NE(Report().find(std::string("VIOLATION: ") + c.violation), std::string::npos)
                << Report();
        } else {
            EXPECT_EQ(Report().find("VIOLATION"), std::string::npos) << Report();
            EXPECT_NE(Report().find("as expected"), std::string::npos);
        }
        // The next packet is image packet 1, not another vector page.
        Feed(MakePacket(0x008000, Data(64, 1)));
        EXPECT_NE(Report().find("packet 1: address 008000, 64 data bytes"), std::string::npos);
    }
}

TEST_F(LoaderSimTest, DataPhaseWithoutVectorPageIsAViolationAndStartsWithPacketOne) {
    ASSERT_EQ(Feed(EntryCommandBytes()), ToBytes("ACK"));
    // A data phase without the vector page is still served: the packet is echoed and numbered 1.
    EXPECT_EQ(Feed(MakePacket(0x008000, Data(64, 1))), Data(64, 1));
    EXPECT_NE(Report().find("VIOLATION: the data phase did not open with the vector page packet"),
              std::string::npos);
    EXPECT_NE(Report().find("packet 1: address 008000"), std::string::npos);
}

TEST_F(LoaderSimTest, LaterPacketsOverwriteEarlierOnesVectorPageIncluded) {
    EnterDataPhase();
    // Image packets may cover the vector page. This one replaces all 256 bytes at 0xFF00.
    Feed(MakePacket(0x00FF00, Data(256, 9))); // the image's own vector page
    Feed(MakePacket(0x00FFC0, Data(64, 4)));  // and a later packet over part of it
    for (std::uint32_t i = 0; i < 256; ++i) {
        // Below offset 0xC0 the bytes come from the 256-byte packet, and from 0xC0 on from the
        // 64-byte packet written later at 0xFFC0.
        const std::uint8_t want = i < 0xC0 ? Data(256, 9)[i] : Data(64, 4)[i - 0xC0];
        ASSERT_EQ(Sim().Memory().Read(0xFF00 + i), want) << i;
    }
}

TEST_F(LoaderSimTest, CorruptEchoOnceSpoilsOnlyTheFirstEchoOfThatPacket) {
    m_options.corruptEchoOnce = {2};
    EnterDataPhase();
    const Bytes p1 = Data(64, 1), p2 = Data(128, 2);
    EXPECT_EQ(Feed(MakePacket(0x8000, p1)), p1);
    const Bytes first = Feed(MakePacket(0x8040, p2));
    // Exactly one byte of the first echo of packet 2 is spoiled.
    EXPECT_EQ(Differences(first, p2), 1u);
    EXPECT_EQ(Feed(MakePacket(0x8040, p2)), p2); // the retransmission
    EXPECT_EQ(Feed(MakePacket(0x8040, p2)), p2); // host resends anyway: still packet 2
    // Both resends of packet 2 count as retransmissions, and neither becomes packet 3.
    EXPECT_EQ(Sim().Retransmissions(), 2);
    EXPECT_EQ(Sim().ImagePackets(), 2);
    // 64 is half of packet 2's 128 data bytes.
    EXPECT_NE(Report().find("fault: echo of packet 2 corrupted at data byte 64"),
              std::string::npos);
    EXPECT_NE(Report().find("packet 2: retransmission 2 (its echo was sent intact)"),
              std::string::npos)
        << Report();
}

TEST_F(LoaderSimTest, CorruptEchoAlwaysSpoilsEveryEchoOfThatPacket) {
    m_options.corruptEchoAlways = {1};
    EnterDataPhase();
    const Bytes p1 = Data(512, 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Differences(Feed(MakePacket(0x8000, p1)), p1), 1u);
    // Other packets are echoed intact.
    EXPECT_EQ(Feed(MakePacket(0x8200, Data(64, 2))), Data(64, 2));
    EXPECT_NE(Report().find("packet 1: retransmission 3 (its echo was corrupted)"),
              std::string::npos);
}

TEST_F(LoaderSimTest, StopEchoWithholdsEveryEchoFromThatPacketOn) {
    m_options.stopEchoFrom = 2;
    EnterDataPhase();
    EXPECT_EQ(Feed(MakePacket(0x8000, Data(64, 1))), Data(64, 1));
    // Packet 2, its resend and packet 3 all go unanswered once stopEchoFrom is reached.
    EXPECT_TRUE(Feed(MakePacket(0x8040, Data(64, 2))).empty());
    EXPECT_TRUE(Feed(MakePacket(0x8040, Data(64, 2))).empty());
    EXPECT_TRUE(Feed(MakePacket(0x8080, Data(64, 3))).empty());
    // Still stored: the unit took the data, it only stopped answering.
    EXPECT_EQ(Sim().Memory().Read(0x80BF), Data(64, 3)[63]);
    // The fault line names the command-line switch that caused it.
    EXPECT_NE(Report().find("fault: echo of packet 2 withheld (--stop-echo 2)"), std::string::npos);
    EXPECT_NE(Report().find("packet 2: retransmission 1 (its echo was withheld)"),
              std::string::npos);
}

TEST_F(LoaderSimTest, ExtraEchoFollowsEveryEchoAndJunkReplacesTheVectorPageEcho) {
    // Every echo is followed by three kExtraByte bytes, the vector page echo included.
    m_options.extraEcho = 3;
    ASSERT_EQ(Feed(EntryCommandBytes()), ToBytes("ACK"));
    const Bytes extra(3, LoaderSim::kExtraByte);
    EXPECT_EQ(Feed(VectorPageBytes()), Concat({VectorData(), extra}));
    // A packet with no data still gets the extra bytes, so the whole reply is just those three.
    EXPECT_EQ(Feed(MakePacket(0x8000, Bytes{})), extra); // an empty echo gets them too
    EXPECT_EQ(Feed(MakePacket(0x8000, Data(64, 1))), Concat({Data(64, 1), extra}));

    m_out.str("");
    // Resets every option to its default before setting only junkAfterVector. The reset of m_sim
    // that follows makes the new options take effect.
    m_options = {};
    m_options.junkAfterVector = true;
    m_sim.reset();
    ASSERT_EQ(Feed(EntryCommandBytes()), ToBytes("ACK"));
    const Bytes junk = Feed(VectorPageBytes());
    // The vector page echo is replaced by kJunkSize bytes that differ from the start of the vector
    // data.
    EXPECT_EQ(junk.size(), LoaderSim::kJunkSize);
    const Bytes vectorData = VectorData();
    EXPECT_NE(junk, Bytes(vectorData.begin(), vectorData.begin() + LoaderSim::kJunkSize));
    // The vector page is still stored although its echo was replaced.
    EXPECT_EQ(Sim().Memory().Read(0xFF0F), 0xFE); // stored all the same
    // Only the vector page echo is replaced. Later echoes are normal.
    EXPECT_EQ(Feed(MakePacket(0x8000, Data(64, 1))), Data(64, 1));
}

TEST_F(LoaderSimTest, DropLineStopsTheUnitWhenThatPacketArrives) {
    m_options.dropLineAt = 2;
    EnterDataPhase();
    EXPECT_EQ(Feed(MakePacket(0x8000, Data(64, 1))), Data(64, 1));
    EXPECT_FALSE(Sim().LineDropRequested());
    // Packet 2 and the end packet arrive in one call. The drop happens on packet 2, so nothing is
    // echoed or stored and the end packet is not honoured.
    EXPECT_TRUE(Feed(Concat({MakePacket(0x8040, Data(64, 2)), EndPacketBytes()})).empty());
    EXPECT_TRUE(Sim().LineDropRequested());
    EXPECT_FALSE(Sim().EndReceived());
    // 0x8040 is where packet 2 would have been stored.
    EXPECT_FALSE(Sim().Memory().Read(0x8040).has_value());
    // Finish reports the five bytes of the end packet that came after the drop.
    Sim().Finish(0.0);
    EXPECT_NE(Report().find("fault: the unit leaves the line at packet 2 (--drop-line)"),
              std::string::npos);
    EXPECT_NE(Report().find("5 bytes after the line was dropped ignored"), std::string::npos)
        << Report();
}

TEST_F(LoaderSimTest, NewHandshakeRestartsTheDataPhaseAndThePacketCount) {
    m_options.corruptEchoAlways = {1};
    EnterDataPhase();
    // Packet 1 is always corrupt and packet 2 is clean before the restart.
    EXPECT_EQ(Differences(Feed(MakePacket(0x8000, Data(64, 1))), Data(64, 1)), 1u);
    EXPECT_EQ(Feed(MakePacket(0x8040, Data(64, 2))), Data(64, 2));
    // The host gave up and starts again: the entry command at a packet boundary.
    EXPECT_EQ(Feed(EntryCommandBytes()), ToBytes("ACK"));
    // After the new handshake the data phase again expects the vector page, not packet 3.
    EXPECT_EQ(Feed(VectorPageBytes()), VectorData()); // a vector page again, not packet 3
    // The 0x8040 packet is now numbered 1, so corruptEchoAlways {1} spoils it.
    EXPECT_EQ(Differences(Feed(MakePacket(0x8040, Data(64, 2))), Data(64, 2)),
              1u); // packet 1 again
    EXPECT_NE(Report().find("loader entered (the data phase before it is abandoned)"),
              std::string::npos)
        << Report();
    // The packet sent after the restart is not taken as a resend of the earlier packet 2, so no
    // retransmission is ever reported.
    EXPECT_EQ(Report().find("retransmission"), std::string::npos);
}

TEST_F(LoaderSimTest, ProtocolViolationsAreReportedAndTheUnitStaysInStep) {
    struct Case {
        const char* name;
        Bytes input;           // after the vector page
        const char* violation; // text of the expected VIOLATION line
        Bytes echo;
        bool stored;
        int violations;
    };
    // The third argument gives the packet length explicitly, here 519, instead of the data length
    // + 7.
    Bytes oversize = MakePacket(0x8000, Data(600, 1), 519);
    // The oversize case yields two violations and only the first text is checked; it stores and
    // echoes nothing. The wrong-length case is still echoed and stored. Garbage before a packet is
    // reported in hex and then skipped. A five-byte look-alike of the end packet is only garbage.
    const Case cases[] = {
        {"data length above 512", oversize, "packet 1: data length 600 is above 512", {}, false, 2},
        {"length not N + 7", MakePacket(0x8000, Data(64, 1), 80),
         "packet 1: packet length 80 is not the data length 64 + 7", Data(64, 1), true, 1},
        {"garbage between packets",
         Concat({Bytes{0x7F, 0x7F, 'K', 'X', 0x00}, MakePacket(0x8000, Data(64, 1))}),
         "garbage between packets, 5 bytes: 7F 7F 4B 58 00", Data(64, 1), true, 1},
        {"bad end packet",
         Concat({ToBytes(std::string("\x00\x05"
                                     "EOG",
                                     5)),
                 MakePacket(0x8000, Data(64, 1))}),
         "garbage between packets, 5 bytes: 00 05 45 4F 47", Data(64, 1), true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_out.str("");
        m_sim.reset();
        EnterDataPhase();
        // m_report outlives each case's simulator, so the violations of this case are the
        // difference from the count before it.
        const int before = m_report.Violations();
        EXPECT_EQ(Feed(c.input), c.echo);
        EXPECT_EQ(Sim().Memory().Read(0x8000).has_value(), c.stored);
        // The unit is still in step: the next packet and the end packet are understood.
        EXPECT_EQ(Feed(MakePacket(0x9000, Data(64, 5))), Data(64, 5));
        Feed(EndPacketBytes());
        EXPECT_TRUE(Sim().EndReceived());
        EXPECT_NE(Report().find(std::string("VIOLATION: ") + c.violation), std::string::npos)
            << Report();
        EXPECT_EQ(m_report.Violations() - before, c.violations);
    }
}

TEST_F(LoaderSimTest, PacketPastTheTopOfTheAddressSpaceIsCut) {
    EnterDataPhase();
    // The whole 128 data bytes are echoed although only part of them fits below the top of the
    // address space.
    EXPECT_EQ(Feed(MakePacket(0xFFFFC0, Data(128, 1))), Data(128, 1));
    // 0xFFFFFF = 0xFFFFC0 + 63, so data byte 63 is the last one stored.
    EXPECT_EQ(Sim().Memory().Read(0xFFFFFF), Data(128, 1)[63]);
    // 256 bytes of the vector page plus the 64 bytes from 0xFFFFC0 to 0xFFFFFF. Nothing wraps to
    // address 0.
    EXPECT_EQ(Sim().Memory().BytesWritten(), 256u + 64u);
    EXPECT_NE(Report().find("VIOLATION: packet 1: data runs past address FFFFFF"),
              std::string::npos);
}

TEST_F(LoaderSimTest, EndPacketEndsTheRunOnlyInsideTheLoader) {
    Feed(EndPacketBytes()); // outside the loader it is noise
    EXPECT_FALSE(Sim().EndReceived());
    EnterDataPhase();
    // The end packet is split over two feeds. The first three bytes do not end the run, and the
    // "OF" that follows completes it.
    Feed({0x00, 0x05, 'E'});
    EXPECT_FALSE(Sim().EndReceived());
    Feed(ToBytes("OFxyz"));
    EXPECT_TRUE(Sim().EndReceived());
    // The time given to Finish appears in the summary's timestamp, formatted as "[    1.500]".
    Sim().Finish(1.5);
    // The three bytes "xyz" after the end packet are reported as ignored.
    EXPECT_NE(Report().find("3 bytes after the end packet ignored"), std::string::npos);
    EXPECT_NE(Report().find("[    1.500] summary: 1 handshake, 1 vector page, 0 image packets"),
              std::string::npos)
        << Report();
}

TEST_F(LoaderSimTest, IncompletePacketAtExitIsReported) {
    EnterDataPhase();
    const Bytes p = MakePacket(0x8000, Data(64, 1));
    // Only 20 of the packet's 64 + 7 bytes are sent.
    Feed(Bytes(p.begin(), p.begin() + 20));
    Sim().Finish(0.0);
    // The search matches only the start of the hex dump, so the check holds however the remaining
    // 13 bytes are printed.
    EXPECT_NE(Report().find("VIOLATION: incomplete packet at exit, 20 bytes: 00 47 00 80 00 00 40"),
              std::string::npos)
        << Report();
}

} // namespace
