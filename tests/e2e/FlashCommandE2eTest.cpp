// End to end: `vennix-cli flash` as a child process, in a directory of its own, against
// vennix-unit-sim on a pseudo-terminal, on the real clock. Each case checks the exit
// status, the messages on stderr and what the unit saw (the simulator's report and
// its memory).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "UnitSim.h"
#include "flash/Packets.h"
#include "image/ImageLock.h"
#include "image/Packet.h"
#include "support/Bytes.h"
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/SRecords.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using Memory = std::map<std::uint32_t, std::uint8_t>;

// Bounds on every wait, far above what a run needs (a handshake takes 2 s, a packet
// 1.4 s, a stalled echo 5.7 s), so that only a hang reaches them.
constexpr auto kFlashLimit = 40s;
constexpr auto kSimLimit = 10s;

const std::string kCompleted = "Vennix: Transmittance completed!\n";
const std::string kRefused = "Vennix: Response failure!\nCheck if UPS is on Battery mode!\n";

// Image packets of the test files start here, one per record, 4 KiB apart, so that
// no two records merge into one block.
constexpr std::uint32_t kFirstAddress = 0x9000;
constexpr std::uint32_t kAddressStep = 0x1000;
constexpr int kRecordBytes = 40; // filled up to 64 in the image

std::string Hex(std::uint8_t b) {
    static const char* const kDigits = "0123456789ABCDEF";
    return {kDigits[b >> 4], kDigits[b & 0x0F]};
}

// An S2 file whose image is `packets` packets at kFirstAddress, kFirstAddress +
// kAddressStep, ... The header line comes first, as the image builder expects.
void WriteS2File(const std::filesystem::path& path, int packets, std::uint8_t seed) {
    std::string text = SRecordLine("S0", {0x00, 0x00, 'e', '2', 'e'}) + "\n";
    for (int k = 0; k < packets; ++k) {
        const std::uint32_t address = kFirstAddress + kAddressStep * static_cast<std::uint32_t>(k);
        Bytes record{static_cast<std::uint8_t>(address >> 16),
                     static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)};
        for (int i = 0; i < kRecordBytes; ++i)
            record.push_back(static_cast<std::uint8_t>(seed + 13 * k + 7 * i));
        text += SRecordLine("S2", record) + "\n";
    }
    text += SRecordLine("S8", {0x00, 0x00, 0x00}) + "\n";
    WriteFile(path, text);
}

// The memory a flash of `image` (tmp.bin) leaves in the unit: the vector page, then
// every packet's data in order, later over earlier. The packets' addresses go to
// `addresses`; an image that is not a whole number of packets gives an empty memory.
Memory ExpectedMemory(const Bytes& image, std::vector<std::uint32_t>& addresses) {
    Memory memory;
    const auto store = [&memory](const std::uint8_t* packet) {
        const PacketHeader header = PacketHeader::Decode(packet);
        for (int i = 0; i < header.dataLength; ++i)
            memory[header.Address24() + static_cast<std::uint32_t>(i)] =
                packet[kPacketHeaderSize + i];
        return header.Address24();
    };
    store(VectorPagePacket.data());
    for (std::size_t at = 0; at < image.size();) {
        const std::size_t left = image.size() - at;
        if (left < kPacketHeaderSize ||
            left < static_cast<std::size_t>(PacketHeader::Decode(image.data() + at).Size()))
            return {};
        addresses.push_back(store(image.data() + at));
        at += static_cast<std::size_t>(PacketHeader::Decode(image.data() + at).Size());
    }
    return memory;
}

// Where the unit's memory first differs from the expected one; empty when equal.
std::string FirstDifference(const Memory& unit, const Memory& expected) {
    const auto at = [](const Memory& m, std::uint32_t address) {
        const auto it = m.find(address);
        return it == m.end() ? std::string("nothing") : Hex(it->second);
    };
    std::set<std::uint32_t> addresses;
    for (const Memory* m : {&unit, &expected})
        for (const auto& entry : *m)
            addresses.insert(entry.first);
    for (const std::uint32_t address : addresses) {
        if (at(unit, address) != at(expected, address)) {
            char where[16];
            std::snprintf(where, sizeof where, "%06X", static_cast<unsigned>(address));
            return std::string("at ") + where + " the unit holds " + at(unit, address) +
                   ", the image " + at(expected, address);
        }
    }
    return {};
}

// The counts of the simulator's closing summary line.
std::string Summary(const std::string& report) {
    const auto at = report.find("summary: ");
    if (at == std::string::npos)
        return "(no summary)";
    return report.substr(at + 9, report.find('\n', at) - at - 9);
}

std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class FlashCommandE2eTest : public ::testing::Test {
  protected:
    std::string Path(const std::string& name) const { return m_dir / name; }

    // Starts `vennix-cli flash args...` in the case's directory.
    std::unique_ptr<ChildProcess> StartFlash(const std::vector<std::string>& args) const {
        std::vector<std::string> argv{VENNIX_CLI, "flash"};
        argv.insert(argv.end(), args.begin(), args.end());
        return std::make_unique<ChildProcess>(argv, m_dir.Path().string());
    }
    ProcessResult Flash(const std::vector<std::string>& args) const {
        const auto cli = StartFlash(args);
        EXPECT_TRUE(cli->Started());
        const int status = cli->Wait(kFlashLimit);
        return {status, cli->Out(), cli->Err()};
    }
    // The simulator with the case's outputs and a time-out that ends it if a test
    // goes wrong; `faults` are added.
    std::unique_ptr<UnitSim> StartSim(const std::vector<std::string>& faults) const {
        std::vector<std::string> options{"--no-pace", "--memory-out", Path("memory.s2"),
                                         "--timeout", "60"};
        options.insert(options.end(), faults.begin(), faults.end());
        return std::make_unique<UnitSim>(options);
    }

    TempDir m_dir;
};

// One flash against a unit with a fault (or none): the exit status, the messages, the
// unit's view of the run and, after a completed run, its memory.
struct FlashCase {
    const char* name;
    int packets;                         // in the S2 file
    std::vector<std::string> simOptions; // the unit's fault
    std::vector<std::string> cliOptions;
    int status;
    ::testing::Matcher<const std::string&> messages; // the whole of stderr
    std::string summary;                             // the simulator's counts at its end
    int simStatus; // 0 after the end packet, 3 when stopped, 4 after a dropped line
    friend void PrintTo(const FlashCase& c, std::ostream* os) { *os << c.name; }
};

class FlashOutcomeTest : public FlashCommandE2eTest,
                         public ::testing::WithParamInterface<FlashCase> {};

TEST_P(FlashOutcomeTest, ExitStatusMessagesAndUnit) {
    const FlashCase& c = GetParam();
    WriteS2File(Path("fw.s2"), c.packets, 0x31);
    const auto sim = StartSim(c.simOptions);
    ASSERT_FALSE(sim->SlavePath().empty());

    std::vector<std::string> args{"--com1", sim->SlavePath()};
    args.insert(args.end(), c.cliOptions.begin(), c.cliOptions.end());
    args.push_back("fw.s2");
    const ProcessResult r = Flash(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_THAT(r.err, c.messages);

    // The unit ends by itself at the end packet or when it leaves the line;
    // otherwise it is stopped once the host has let go of the line.
    if (c.simStatus != 3) {
        EXPECT_EQ(sim->Wait(kSimLimit), c.simStatus) << sim->Report();
    } else {
        EXPECT_TRUE(sim->WaitForReport("host closed the line", kSimLimit)) << sim->Report();
        EXPECT_EQ(sim->Stop(kSimLimit), 3) << sim->Report();
    }
    if (c.status == 0) {
        EXPECT_THAT(r.out, HasSubstr("Transmitting ... 100 %\n"));
    }
    EXPECT_EQ(Summary(sim->Report()), c.summary) << sim->Report();

    if (c.status == 0) {
        std::vector<std::uint32_t> addresses;
        const Memory expected = ExpectedMemory(ReadFileBytes(Path("tmp.bin")), addresses);
        std::vector<std::uint32_t> planned;
        for (int k = 0; k < c.packets; ++k)
            planned.push_back(kFirstAddress + kAddressStep * static_cast<std::uint32_t>(k));
        EXPECT_EQ(addresses, planned);
        EXPECT_EQ(FirstDifference(ReadS2Memory(Path("memory.s2")), expected), "");
        EXPECT_TRUE(std::filesystem::exists(Path("Recv.txt")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlashOutcomeTest,
    ::testing::Values(
        FlashCase{"Completed",
                  3,
                  {},
                  {},
                  0,
                  kCompleted,
                  "1 handshake, 1 vector page, 3 image packets, 0 retransmissions, 0 violations, "
                  "end packet received",
                  0},
        FlashCase{"OneCorruptedEchoRecovered",
                  2,
                  {"--corrupt-echo", "1"},
                  {},
                  0,
                  kCompleted,
                  "1 handshake, 1 vector page, 2 image packets, 1 retransmission, 0 violations, "
                  "end packet received",
                  0},
        FlashCase{"NakOnNormalTwoRuns",
                  2,
                  {"--answer", "nak-cr"},
                  {},
                  5,
                  kRefused + kRefused,
                  "2 handshakes, 0 vector pages, 0 image packets, 0 retransmissions, 0 "
                  "violations, no end packet",
                  3},
        FlashCase{"NakOnErrorOneRun",
                  2,
                  {"--answer", "nak-cr"},
                  {"--error"},
                  5,
                  kRefused,
                  "1 handshake, 0 vector pages, 0 image packets, 0 retransmissions, 0 "
                  "violations, no end packet",
                  3},
        FlashCase{"AckWithMoreBytesSaysWhatTheUnitAnswered",
                  2,
                  {"--answer", "ack-crlf"},
                  {"--error"},
                  5,
                  "vennix-cli: the unit answered \"ACK\\r\\n\", not exactly \"ACK\": no "
                  "packet was sent.\n",
                  "1 handshake, 0 vector pages, 0 image packets, 0 retransmissions, 0 "
                  "violations, no end packet",
                  3},
        FlashCase{"FourCorruptedEchoes",
                  2,
                  {"--corrupt-echo-always", "1"},
                  {},
                  6,
                  "Vennix: Feedback data error!\n",
                  "1 handshake, 1 vector page, 1 image packet, 3 retransmissions, 0 violations, "
                  "no end packet",
                  3},
        // The last echo never comes: the time-out at 100 % has no message of the
        // system's, the command line says what happened.
        FlashCase{"LastPacketNotEchoed",
                  1,
                  {"--stop-echo", "1"},
                  {"--error"},
                  6,
                  "vennix-cli: the unit did not echo the last packet: the end packet was not "
                  "sent and the transfer may be incomplete.\n",
                  "1 handshake, 1 vector page, 1 image packet, 0 retransmissions, 0 violations, "
                  "no end packet",
                  3},
        // The unit leaves the line right after the last echo: the end packet cannot
        // go out, and success is not claimed.
        FlashCase{"LineGoneBeforeTheEndPacket",
                  2,
                  {"--drop-line-after-echo", "2"},
                  {"--error"},
                  6,
                  StartsWith("Vennix: Fail to send the end packet! The unit may not have "
                             "finished.\n"),
                  "1 handshake, 1 vector page, 2 image packets, 0 retransmissions, 0 violations, "
                  "no end packet",
                  4}),
    [](const ::testing::TestParamInfo<FlashCase>& info) { return std::string(info.param.name); });

// A stalled echo ends the first flash with the time-out; a second flash right after,
// on the same line and the same unit, opens the port and completes: the first process
// let go of the device. The unit withholds echoes from packet 2 of every data phase,
// so the second flash sends a one-packet image.
TEST_F(FlashCommandE2eTest, AfterAStallTheNextFlashOpensThePortAndCompletes) {
    WriteS2File(Path("three.s2"), 3, 0x52);
    WriteS2File(Path("one.s2"), 1, 0x17);
    const auto sim = StartSim({"--stop-echo", "2"});
    ASSERT_FALSE(sim->SlavePath().empty());

    const ProcessResult stalled = Flash({"--com1", sim->SlavePath(), "three.s2"});
    EXPECT_EQ(stalled.status, 6) << stalled.err;
    EXPECT_EQ(stalled.err, "Vennix: Time out! Stop transmitting\n");
    // Two packets of three went out: the time-out came at 66 %, below 99 %.
    EXPECT_THAT(stalled.out, AllOf(HasSubstr("Transmitting ... 66 %\n"), Not(HasSubstr("100 %"))));
    EXPECT_TRUE(sim->WaitForReport("packet 2: address 00A000, 64 data bytes; not echoed", 1s))
        << sim->Report();

    const ProcessResult second = Flash({"--com1", sim->SlavePath(), "one.s2"});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err, kCompleted);
    EXPECT_EQ(sim->Wait(kSimLimit), 0) << sim->Report();
    EXPECT_THAT(sim->Report(), HasSubstr("(the data phase before it is abandoned)"));
    EXPECT_EQ(Summary(sim->Report()), "2 handshakes, 2 vector pages, 3 image packets, 0 "
                                      "retransmissions, 0 violations, end packet received")
        << sim->Report();
}

// Ctrl+C: during the transfer it is STOP with the question answered OK (no end
// packet); during the handshake it ends the command (no second run, no transfer).
struct InterruptCase {
    const char* name;
    std::vector<std::string> simOptions;
    const char* signalAfter; // the report line that shows the phase has begun
    std::string messages;
    const char* summaryStart;
    friend void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }
};

class InterruptTest : public FlashCommandE2eTest,
                      public ::testing::WithParamInterface<InterruptCase> {};

TEST_P(InterruptTest, CtrlCEndsTheFlashWithStatus7) {
    const InterruptCase& c = GetParam();
    WriteS2File(Path("fw.s2"), 3, 0x44);
    const auto sim = StartSim(c.simOptions);
    ASSERT_FALSE(sim->SlavePath().empty());

    const auto cli = StartFlash({"--com1", sim->SlavePath(), "fw.s2"});
    ASSERT_TRUE(cli->Started());
    ASSERT_TRUE(sim->WaitForReport(c.signalAfter, kFlashLimit)) << sim->Report();
    cli->Signal(SIGINT);
    EXPECT_EQ(cli->Wait(kFlashLimit), 7) << cli->Err();
    EXPECT_EQ(cli->Err(), c.messages);
    EXPECT_EQ(Occurrences(cli->Out(), "Processing... 0"), 1u) << cli->Out();

    EXPECT_TRUE(sim->WaitForReport("host closed the line", kSimLimit)) << sim->Report();
    EXPECT_EQ(sim->Stop(kSimLimit), 3) << sim->Report();
    EXPECT_THAT(Summary(sim->Report()),
                AllOf(StartsWith(c.summaryStart), HasSubstr("0 violations, no end packet")))
        << sim->Report();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InterruptTest,
    ::testing::Values(InterruptCase{"DuringTransfer",
                                    {},
                                    "packet 1: address",
                                    "Vennix: Are you sure you will stop transmitting?\n"
                                    "vennix-cli: stopped before the end packet: the unit did "
                                    "not get the whole image.\n",
                                    "1 handshake, 1 vector page, "},
                      InterruptCase{"DuringHandshake",
                                    {"--answer", "silent"},
                                    "handshake 1: entry command",
                                    "vennix-cli: interrupted during the handshake: no packet "
                                    "was sent.\n",
                                    "1 handshake, 0 vector pages, 0 image packets"}),
    [](const ::testing::TestParamInfo<InterruptCase>& info) {
        return std::string(info.param.name);
    });

// Failures found before the unit is reached: exit status and message.
struct EarlyFailureCase {
    const char* name;
    std::vector<std::string> args; // run in the case's directory, which holds fw.s2
    int status;
    ::testing::Matcher<const std::string&> messages;
    friend void PrintTo(const EarlyFailureCase& c, std::ostream* os) { *os << c.name; }
};

class EarlyFailureTest : public FlashCommandE2eTest,
                         public ::testing::WithParamInterface<EarlyFailureCase> {};

TEST_P(EarlyFailureTest, ExitStatusAndMessage) {
    const EarlyFailureCase& c = GetParam();
    WriteS2File(Path("fw.s2"), 1, 0x20);
    const ProcessResult r = Flash(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_THAT(r.err, c.messages);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EarlyFailureTest,
    ::testing::Values(
        EarlyFailureCase{"WrongPassword",
                         {"--com1", "no-device", "--password", "tavrik", "fw.s2"},
                         2,
                         ::testing::StrEq("Vennix: Error password!\n")},
        EarlyFailureCase{"MissingS2File",
                         {"--com1", "no-device", "missing.s2"},
                         3,
                         AllOf(StartsWith("Vennix: "), HasSubstr("missing.s2"))},
        EarlyFailureCase{
            "PortNeverOpens",
            {"--com1", "no-device", "fw.s2"},
            4,
            StartsWith("Vennix: Fail to open communication port 1! Please try again.\n")},
        EarlyFailureCase{
            "SecondPortNeverOpens",
            {"--port", "COM2", "--com2", "no-device", "fw.s2"},
            4,
            StartsWith("Vennix: Fail to open communication port 2! Please try again.\n")},
        EarlyFailureCase{"BadBaud",
                         {"--baud", "4800", "fw.s2"},
                         2,
                         StartsWith("vennix-cli flash: --baud takes 9600, 2400 or 1200")}),
    [](const ::testing::TestParamInfo<EarlyFailureCase>& info) {
        return std::string(info.param.name);
    });

// Whatever would stop the transfer before its first packet stops the command before
// the port is opened: the unit never sees the entry command. Each case prepares the
// directory; the command runs without an S2 file, on the tmp.bin it finds.
struct PreflightCase {
    const char* name;
    std::function<void(const std::string& dir)> prepare;
    int status;
    std::string messages;
    friend void PrintTo(const PreflightCase& c, std::ostream* os) { *os << c.name; }
};

class PreflightTest : public FlashCommandE2eTest,
                      public ::testing::WithParamInterface<PreflightCase> {};

TEST_P(PreflightTest, RefusedBeforeTheUnitEntersItsLoader) {
    const PreflightCase& c = GetParam();
    WriteS2File(Path("fw.s2"), 2, 0x66);
    const ProcessResult image =
        RunProcess({VENNIX_CLI, "image", "fw.s2"}, kFlashLimit, m_dir.Path().string());
    ASSERT_EQ(image.status, 0) << image.err;
    c.prepare(m_dir.Path().string());
    const auto sim = StartSim({});
    ASSERT_FALSE(sim->SlavePath().empty());

    const ProcessResult r = Flash({"--com1", sim->SlavePath()});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, c.messages);
    EXPECT_EQ(sim->Stop(kSimLimit), 3) << sim->Report();
    EXPECT_THAT(sim->Report(), Not(HasSubstr("host opened the line")));
    EXPECT_THAT(Summary(sim->Report()), StartsWith("0 handshakes, 0 vector pages"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreflightTest,
    ::testing::Values(
        PreflightCase{"MissingImage",
                      [](const std::string& dir) { std::filesystem::remove(dir + "/tmp.bin"); }, 3,
                      "Vennix: Read BIN file data error!\n"},
        PreflightCase{"EmptyImage",
                      [](const std::string& dir) { WriteFile(dir + "/tmp.bin", Bytes{}); }, 3,
                      "vennix-cli: tmp.bin is empty: nothing was sent. Open an S2 file first "
                      "(vennix-cli image FILE.s2).\n"},
        PreflightCase{"MalformedImage",
                      [](const std::string& dir) {
                          Bytes image = ReadFileBytes(dir + "/tmp.bin");
                          image.pop_back();
                          WriteFile(dir + "/tmp.bin", image);
                      },
                      3,
                      "Vennix: tmp.bin is not a valid packet image: packet 2 at byte 71 needs 71 "
                      "bytes, only 70 are left.\nNothing was sent. Open the S2 file again to "
                      "rebuild it.\n"},
        PreflightCase{
            "ReceiveLogCannotBeMade",
            [](const std::string& dir) { std::filesystem::create_directory(dir + "/Recv.txt"); }, 3,
            "Vennix: Fail to build Recv.txt file!\n"}),
    [](const ::testing::TestParamInfo<PreflightCase>& info) {
        return std::string(info.param.name);
    });

// Two commands in one directory: while a flash runs, another flash and an image
// command there are refused at once and change nothing; the first flash sends the
// image it started with.
TEST_F(FlashCommandE2eTest, ASecondCommandInTheDirectoryIsRefusedWhileAFlashRuns) {
    WriteS2File(Path("first.s2"), 2, 0x21);
    WriteS2File(Path("second.s2"), 3, 0x77);
    const auto sim = StartSim({"--answer-delay", "1500"});
    ASSERT_FALSE(sim->SlavePath().empty());
    const auto first = StartFlash({"--com1", sim->SlavePath(), "first.s2"});
    ASSERT_TRUE(sim->WaitForReport("host opened the line", kFlashLimit)) << sim->Report();
    const Bytes image = ReadFileBytes(Path("tmp.bin"));

    const std::string busy = "Vennix: " + std::string(kImageBusyMessage) + "\n";
    const std::vector<std::vector<std::string>> others{
        {VENNIX_CLI, "image", "second.s2"},
        {VENNIX_CLI, "flash", "--com1", sim->SlavePath(), "second.s2"},
        {VENNIX_CLI, "flash", "--com1", sim->SlavePath()},
    };
    for (const auto& argv : others) {
        SCOPED_TRACE(argv[1] + " " + argv.back());
        const ProcessResult r = RunProcess(argv, kFlashLimit, m_dir.Path().string());
        EXPECT_EQ(r.status, 8);
        EXPECT_EQ(r.err, busy);
        EXPECT_EQ(ReadFileBytes(Path("tmp.bin")), image);
    }

    EXPECT_EQ(first->Wait(kFlashLimit), 0) << first->Err();
    EXPECT_EQ(sim->Wait(kSimLimit), 0) << sim->Report();
    EXPECT_EQ(Summary(sim->Report()), "1 handshake, 1 vector page, 2 image packets, 0 "
                                      "retransmissions, 0 violations, end packet received");
    std::vector<std::uint32_t> addresses;
    EXPECT_EQ(FirstDifference(ReadS2Memory(Path("memory.s2")), ExpectedMemory(image, addresses)),
              "");
}

// A flash survives its terminal: a closed output pipe, a hang-up or repeated Ctrl+C
// do not kill it. Each case disturbs a flash of three packets once packet 1 went out.
struct TerminalCase {
    const char* name;
    std::vector<int> signals; // sent to the command once packet 1 has arrived
    bool closedPipe;          // stdout is a pipe whose reader has gone
    int status;
    ::testing::Matcher<const std::string&> messages;
    const char* summaryEnd;
    friend void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }
};

class TerminalTest : public FlashCommandE2eTest,
                     public ::testing::WithParamInterface<TerminalCase> {};

TEST_P(TerminalTest, TheFlashGoesOnToItsEnd) {
    const TerminalCase& c = GetParam();
    WriteS2File(Path("fw.s2"), 3, 0x35);
    const auto sim = StartSim({});
    ASSERT_FALSE(sim->SlavePath().empty());

    std::vector<std::string> argv{VENNIX_CLI, "flash", "--com1", sim->SlavePath(), "fw.s2"};
    if (c.closedPipe) // the command's status goes to a file; its stdout to a reader
        argv = {"sh",
                "-c",
                "{ \"$@\"; echo $? > status; } | head -c 1 > /dev/null",
                "sh",
                VENNIX_CLI,
                "flash",
                "--com1",
                sim->SlavePath(),
                "fw.s2"};
    ChildProcess cli(argv, m_dir.Path().string());
    ASSERT_TRUE(cli.Started());
    ASSERT_TRUE(sim->WaitForReport("packet 1: address", kFlashLimit)) << sim->Report();
    for (std::size_t i = 0; i < c.signals.size(); ++i) {
        // Standard signals sent back to back merge into one: the second one follows
        // once the first has been taken, well within the 700 ms before the next tick.
        if (i > 0)
            std::this_thread::sleep_for(200ms);
        cli.Signal(c.signals[i]);
    }
    int status = cli.Wait(kFlashLimit);
    if (c.closedPipe) {
        ASSERT_EQ(status, 0);
        status = std::stoi(ReadFile(Path("status")));
    }
    EXPECT_EQ(status, c.status) << cli.Err();
    EXPECT_THAT(cli.Err(), c.messages);
    if (c.status == 0) {
        EXPECT_EQ(sim->Wait(kSimLimit), 0) << sim->Report();
    } else {
        EXPECT_TRUE(sim->WaitForReport("host closed the line", kSimLimit)) << sim->Report();
        EXPECT_EQ(sim->Stop(kSimLimit), 3) << sim->Report();
    }
    EXPECT_THAT(Summary(sim->Report()), ::testing::EndsWith(c.summaryEnd)) << sim->Report();
    EXPECT_TRUE(std::filesystem::exists(Path("Recv.txt")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalTest,
    ::testing::Values(
        TerminalCase{
            "ClosedOutputPipe", {}, true, 0, ::testing::StrEq(kCompleted), "end packet received"},
        // After the hang-up nothing more is written to the terminal.
        TerminalCase{"HangUp", {SIGHUP}, false, 0, ::testing::IsEmpty(), "end packet received"},
        // Both arrive before the next tick: one stop question, answered OK.
        TerminalCase{"CtrlCTwice",
                     {SIGINT, SIGINT},
                     false,
                     7,
                     ::testing::StrEq("Vennix: Are you sure you will stop transmitting?\n"
                                      "vennix-cli: stopped before the end packet: the unit did "
                                      "not get the whole image.\n"),
                     "no end packet"},
        TerminalCase{"TermThenInt",
                     {SIGTERM, SIGINT},
                     false,
                     7,
                     StartsWith("Vennix: Are you sure you will stop transmitting?\n"),
                     "no end packet"}),
    [](const ::testing::TestParamInfo<TerminalCase>& info) {
        return std::string(info.param.name);
    });

} // namespace

namespace {

// Several units flashed at once, one process and one --dir per unit: each unit gets
// its own firmware, and each flash ends with its own summary line.
TEST_F(FlashCommandE2eTest, SeveralUnitsAtOnceEachGetTheirOwnImage) {
    constexpr int kUnits = 3;
    std::vector<std::unique_ptr<UnitSim>> sims;
    std::vector<std::unique_ptr<ChildProcess>> flashes;
    for (int k = 0; k < kUnits; ++k) {
        const std::string n = std::to_string(k);
        WriteS2File(Path("fw" + n + ".s2"), 2 + k, static_cast<std::uint8_t>(0x40 + 17 * k));
        sims.push_back(std::make_unique<UnitSim>(std::vector<std::string>{
            "--no-pace", "--memory-out", Path("memory" + n + ".s2"), "--timeout", "60"}));
        ASSERT_FALSE(sims.back()->SlavePath().empty());
    }
    for (int k = 0; k < kUnits; ++k) {
        const std::string n = std::to_string(k);
        flashes.push_back(
            StartFlash({"--com1", sims[k]->SlavePath(), "--dir", "unit" + n, "fw" + n + ".s2"}));
    }
    for (int k = 0; k < kUnits; ++k) {
        const std::string n = std::to_string(k);
        SCOPED_TRACE("unit " + n);
        EXPECT_EQ(flashes[k]->Wait(kFlashLimit), 0) << flashes[k]->Err();
        EXPECT_EQ(flashes[k]->Err(), kCompleted);
        EXPECT_THAT(flashes[k]->Out(),
                    ::testing::HasSubstr("summary: file=" + Path("fw" + n + ".s2") +
                                         " device=" + sims[k]->SlavePath() + " packets=" +
                                         std::to_string(2 + k) + " retransmissions=0 duration="));
        EXPECT_THAT(flashes[k]->Out(), ::testing::HasSubstr(" result=completed status=0\n"));
        EXPECT_EQ(sims[k]->Wait(kSimLimit), 0) << sims[k]->Report();
        std::vector<std::uint32_t> addresses;
        const Bytes image = ReadFileBytes(Path("unit" + n + "/tmp.bin"));
        EXPECT_EQ(addresses.size(), 0u);
        EXPECT_EQ(FirstDifference(ReadS2Memory(Path("memory" + n + ".s2")),
                                  ExpectedMemory(image, addresses)),
                  "");
        EXPECT_EQ(addresses.size(), static_cast<std::size_t>(2 + k));
        EXPECT_TRUE(std::filesystem::exists(Path("unit" + n + "/Recv.txt")));
    }
    EXPECT_FALSE(std::filesystem::exists(Path("tmp.bin")));
}

} // namespace
