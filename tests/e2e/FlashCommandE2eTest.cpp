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
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "UnitSim.h"
#include "flash/Packets.h"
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
        const std::uint32_t address = packet[2] << 16 | packet[3] << 8 | packet[4];
        const int n = packet[5] << 8 | packet[6];
        for (int i = 0; i < n; ++i)
            memory[address + static_cast<std::uint32_t>(i)] = packet[7 + i];
        return address;
    };
    store(VectorPagePacket.data());
    for (std::size_t at = 0; at < image.size();) {
        if (image.size() - at < 7 || image.size() - at < 7u + (image[at + 5] << 8 | image[at + 6]))
            return {};
        addresses.push_back(store(image.data() + at));
        at += 7u + (image[at + 5] << 8 | image[at + 6]);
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
    std::string messages; // the whole of stderr
    std::string summary;  // the simulator's counts at its end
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
    EXPECT_EQ(r.err, c.messages);

    // The unit ends by itself at the end packet; otherwise it is stopped once the
    // host has let go of the line.
    if (c.status == 0) {
        EXPECT_EQ(sim->Wait(kSimLimit), 0) << sim->Report();
        EXPECT_THAT(r.out, HasSubstr("Transmitting ... 100 %\n"));
    } else {
        EXPECT_TRUE(sim->WaitForReport("host closed the line", kSimLimit)) << sim->Report();
        EXPECT_EQ(sim->Stop(kSimLimit), 3) << sim->Report();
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
                  "end packet received"},
        FlashCase{"OneCorruptedEchoRecovered",
                  2,
                  {"--corrupt-echo", "1"},
                  {},
                  0,
                  kCompleted,
                  "1 handshake, 1 vector page, 2 image packets, 1 retransmission, 0 violations, "
                  "end packet received"},
        FlashCase{"NakOnNormalTwoRuns",
                  2,
                  {"--answer", "nak-cr"},
                  {},
                  5,
                  kRefused + kRefused,
                  "2 handshakes, 0 vector pages, 0 image packets, 0 retransmissions, 0 "
                  "violations, no end packet"},
        FlashCase{"NakOnErrorOneRun",
                  2,
                  {"--answer", "nak-cr"},
                  {"--error"},
                  5,
                  kRefused,
                  "1 handshake, 0 vector pages, 0 image packets, 0 retransmissions, 0 "
                  "violations, no end packet"},
        FlashCase{"FourCorruptedEchoes",
                  2,
                  {"--corrupt-echo-always", "1"},
                  {},
                  6,
                  "Vennix: Feedback data error!\n",
                  "1 handshake, 1 vector page, 1 image packet, 3 retransmissions, 0 violations, "
                  "no end packet"}),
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
                                    "Vennix: Are you sure you will stop transmitting?\n",
                                    "1 handshake, 1 vector page, "},
                      InterruptCase{"DuringHandshake",
                                    {"--answer", "silent"},
                                    "handshake 1: entry command",
                                    "",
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
            ::testing::StrEq("Vennix: Fail to open communication port 1! Please try again.\n")},
        EarlyFailureCase{
            "SecondPortNeverOpens",
            {"--port", "COM2", "--com2", "no-device", "fw.s2"},
            4,
            ::testing::StrEq("Vennix: Fail to open communication port 2! Please try again.\n")},
        EarlyFailureCase{"BadBaud", {"--baud", "4800", "fw.s2"}, 2, StartsWith("usage: ")}),
    [](const ::testing::TestParamInfo<EarlyFailureCase>& info) {
        return std::string(info.param.name);
    });

} // namespace
