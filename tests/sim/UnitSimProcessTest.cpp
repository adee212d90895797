// vennix-unit-sim as the host meets it: the built executable run as a child process,
// a scripted host on the slave side of its pseudo-terminal.
#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/stat.h>

#include <memory>

#include "flash/Packets.h"
#include "sim/SimTestSupport.h"
#include "support/Bytes.h"
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/Packets.h"
#include "support/TempDir.h"

namespace {

using namespace simtest;
using std::chrono::milliseconds;

// The path comes from the VENNIX_BINARY_DIR macro.
const std::string kSim = std::string(VENNIX_BINARY_DIR) + "/sim/vennix-unit-sim";

// Data for packet `seed`, different for every seed.
Bytes Data(std::size_t n, unsigned seed) {
    // The multiplier and step differ from those of the in-process test's Data, so the two files'
    // patterns are not the same.
    return Pattern(n, seed * 13, 5);
}

class UnitSimProcessTest : public ::testing::Test {
  protected:
    // Starts the simulator with its report and memory file in the test's directory
    // and a time-out of its own, so that even a failing test cannot leave it running.
    void Start(std::vector<std::string> extra) {
        // Extra arguments go after these, so a test's own --timeout, as in the timeout case, comes
        // later than the 60 given here.
        std::vector<std::string> args = {kSim,         "--report",  ReportPath(), "--memory-out",
                                         MemoryPath(), "--timeout", "60"};
        args.insert(args.end(), extra.begin(), extra.end());
        m_sim = std::make_unique<ChildProcess>(args);
        // The simulator's first stdout line is the slave path. Start asserts inside a void
        // function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop on failure.
        const auto line = m_sim->ReadLine(kWaitLimit);
        ASSERT_TRUE(line.has_value()) << "no slave path on stdout";
        m_path = *line;
        ASSERT_EQ(m_path.rfind("/dev/pts/", 0), 0u) << m_path;
    }
    // Opens the line at `speed`, sends the entry command and expects "ACK".
    std::unique_ptr<HostLine> Handshake(speed_t speed) {
        auto host = std::make_unique<HostLine>(m_path, speed);
        EXPECT_TRUE(host->Write(EntryCommandBytes()));
        EXPECT_EQ(host->Read(3), ToBytes("ACK"));
        return host;
    }
    int ExitStatus() { return m_sim->Wait(kWaitLimit); }
    std::string ReportPath() const { return m_dir / "report.txt"; }
    std::string MemoryPath() const { return m_dir / "memory.s2"; }
    std::string ReportText() const { return ReadFile(ReportPath()); }
    // The bytes srec_cat reads from the memory file in [from, to).
    Bytes MemoryBytes(std::uint32_t from, std::uint32_t to) const {
        const std::string out = m_dir / "crop.bin";
        const auto r = RunProcess(
            {"srec_cat", MemoryPath(), "-crop", std::to_string(from), std::to_string(to), "-offset",
             std::to_string(-static_cast<long long>(from)), "-o", out, "-binary"});
        EXPECT_EQ(r.status, 0) << r.out;
        return ReadFileBytes(out);
    }

    TempDir m_dir;
    std::unique_ptr<ChildProcess> m_sim;
    std::string m_path;
};

struct AnswerCase {
    const char* mode;
    const char* bytes;
    // Lets gtest print the mode name instead of the raw struct.
    friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.mode; }
};

class AnswerTest : public UnitSimProcessTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerTest, HostSeesExactlyTheAnswer) {
    const AnswerCase& c = GetParam();
    const std::string mode = c.mode;
    ASSERT_NO_FATAL_FAILURE(Start({"--answer", mode, "--split-pause", "300"}));
    // The host opens at 2400 baud, and the report below must name that rate.
    HostLine host(m_path, B2400);
    ASSERT_TRUE(host.Write(EntryCommandBytes()));
    const auto written = Clock::now();
    const std::string expected = c.bytes;
    std::vector<Clock::time_point> times;
    EXPECT_EQ(host.Read(expected.size(), kWaitLimit, &times), ToBytes(expected));
    if (mode == "split") { // "AC", a pause, "K": two reads, the second after the pause
        ASSERT_EQ(times.size(), 3u);
        EXPECT_LT(times[1], times[2]);
        // The last read must arrive at least the 300 ms split pause after the command was written.
        EXPECT_GE(times[2] - written, milliseconds(300));
    }
    // Nothing follows the answer (for "silent": nothing at all).
    EXPECT_TRUE(host.Read(1, milliseconds(mode == "silent" ? 500 : 200)).empty());

    // A SIGTERM ends the simulator with exit status 3.
    m_sim->Signal(SIGTERM);
    EXPECT_EQ(ExitStatus(), 3);
    EXPECT_NE(ReportText().find("handshake 1: entry command at 2400 baud"), std::string::npos)
        << ReportText();
}

INSTANTIATE_TEST_SUITE_P(Modes, AnswerTest,
                         ::testing::Values(AnswerCase{"ack", "ACK"},
                                           AnswerCase{"ack-crlf", "ACK\r\n"},
                                           AnswerCase{"nak-cr", "NAK\r"}, AnswerCase{"nak", "NAK"},
                                           AnswerCase{"crlf-ack", "\r\nACK"},
                                           AnswerCase{"silent", ""}, AnswerCase{"split", "ACK"}),
                         [](const auto& info) {
                             std::string name = info.param.mode;
                             // Hyphens are removed because gtest parameter names may hold only
                             // letters, digits and underscores.
                             std::erase(name, '-');
                             return name;
                         });

TEST_F(UnitSimProcessTest, FullTransferWithACorruptedEchoEndsWithExitZeroAndItsMemory) {
    const std::string link = m_dir / "unit";
    // --link must create a symlink to the slave path. It is removed when the simulator exits.
    ASSERT_NO_FATAL_FAILURE(Start({"--no-pace", "--corrupt-echo", "2", "--link", link}));
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), m_path);

    // Two handshake runs at 2400 baud; then the port is closed and re-opened at 9600.
    {
        // Two handshakes on one open at 2400 baud. Leaving the block closes the port, which the
        // report records as "host closed the line".
        auto host = Handshake(B2400);
        ASSERT_TRUE(host->Write(EntryCommandBytes()));
        EXPECT_EQ(host->Read(3), ToBytes("ACK"));
    }
    HostLine host(m_path, B9600);
    ASSERT_TRUE(host.Write(VectorPageBytes()));
    EXPECT_EQ(host.Read(256), VectorData());

    const Bytes p1 = Data(512, 1), p2 = Data(64, 2), p3 = Data(128, 3), p4 = Data(64, 4);
    ASSERT_TRUE(host.Write(MakePacket(0x008000, p1)));
    EXPECT_EQ(host.Read(512), p1);
    ASSERT_TRUE(host.Write(MakePacket(0x008200, p2)));
    // One read of 64 bytes is needed whatever they hold, so that the retransmission starts after
    // the spoiled echo.
    const Bytes spoiled = host.Read(64);
    ASSERT_EQ(spoiled.size(), 64u);
    EXPECT_NE(spoiled, p2);
    ASSERT_TRUE(host.Write(MakePacket(0x008200, p2))); // the host's retransmission
    EXPECT_EQ(host.Read(64), p2);
    ASSERT_TRUE(host.Write(MakePacket(0x1F0000, p3)));
    EXPECT_EQ(host.Read(128), p3);
    // Offset 0x100 of packet 1 is overwritten, and the expected image below is built the same way.
    ASSERT_TRUE(host.Write(MakePacket(0x008100, p4))); // over part of packet 1
    EXPECT_EQ(host.Read(64), p4);
    ASSERT_TRUE(host.Write(EndPacketBytes()));

    // The end packet gives exit status 0 and removes the link.
    EXPECT_EQ(ExitStatus(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));

    const std::string report = ReportText();
    for (const char* line :
         {"handshake 1: entry command at 2400 baud; answered \"ACK\"; loader entered",
          "handshake 2: entry command at 2400 baud", "host closed the line",
          "vector page: address 00FF00, 256 data bytes, as expected; echoed 256 bytes",
          "packet 1: address 008000, 512 data bytes; echoed 512 bytes",
          "fault: echo of packet 2 corrupted at data byte 32",
          "packet 2: retransmission 1 (its echo was corrupted); echoed 64 bytes",
          "packet 3: address 1F0000, 128 data bytes", "] end packet",
          "summary: 2 handshakes, 1 vector page, 4 image packets, 1 retransmission, 0 "
          "violations, end packet received",
          "exit 0: end packet"})
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;

    // The memory file as srec_cat reads it: only the written ranges, later data on top.
    const auto info = RunProcess({"srec_info", MemoryPath()});
    ASSERT_EQ(info.status, 0);
    const std::vector<UnitMemory::Range> written = {
        {0x008000, 0x00823F}, {0x00FF00, 0x00FFFF}, {0x1F0000, 0x1F007F}};
    EXPECT_EQ(SrecInfoRanges(info.out), written) << info.out;
    Bytes expected = p1;
    // p4 overlays p1 at offset 0x100, and p2 follows at offset 0x200 (address 0x8200), filling
    // 0x8000 to 0x823F.
    std::copy(p4.begin(), p4.end(), expected.begin() + 0x100);
    expected.insert(expected.end(), p2.begin(), p2.end());
    EXPECT_EQ(MemoryBytes(0x8000, 0x8240), expected);
    EXPECT_EQ(MemoryBytes(0xFF00, 0x10000), VectorData());
    EXPECT_EQ(MemoryBytes(0x1F0000, 0x1F0080), p3);
}

TEST_F(UnitSimProcessTest, EchoIsPacedAtTheLineRate) {
    ASSERT_NO_FATAL_FAILURE(Start({"--baud", "19200"}));
    // The host opens at 9600, but the echo is paced by the simulator's own --baud 19200.
    auto host = Handshake(B9600);
    ASSERT_TRUE(host->Write(VectorPageBytes()));
    const auto written = Clock::now();
    std::vector<Clock::time_point> times;
    ASSERT_EQ(host->Read(256, kWaitLimit, &times), VectorData());
    // The last of 256 bytes of 10 bits at 19200 baud cannot leave before 133 ms.
    const auto took = times.back() - written;
    // 256 * 10 * 1,000,000 / 19200 = 133,333 µs, less 1,000 µs of slack, so the last byte must
    // arrive after at least 132,333 µs.
    EXPECT_GE(took, std::chrono::microseconds(256LL * 10 * 1'000'000 / 19200 - 1000));
    EXPECT_LT(took, milliseconds(5000));
}

struct StopCase {
    const char* name;
    std::vector<std::string> args;
    int signal; // 0: none
    int exitStatus;
    const char* reportLine;
    friend void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }
};

class StopTest : public UnitSimProcessTest, public ::testing::WithParamInterface<StopCase> {};

// Every case appends --no-pace and a link to its own arguments. The signal, when there is one, is
// sent just after packet 1 is written.
TEST_P(StopTest, WritesItsOutputsWhateverStopsIt) {
    const StopCase& c = GetParam();
    const std::string link = m_dir / "unit";
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--no-pace", "--link", link});
    ASSERT_NO_FATAL_FAILURE(Start(args));
    auto host = Handshake(B9600);
    ASSERT_TRUE(host->Write(VectorPageBytes()));
    EXPECT_EQ(host->Read(256), VectorData());
    ASSERT_TRUE(host->Write(MakePacket(0x8000, Data(64, 1))));
    if (c.signal)
        m_sim->Signal(c.signal);

    EXPECT_EQ(ExitStatus(), c.exitStatus);
    const std::string report = ReportText();
    EXPECT_NE(report.find(c.reportLine), std::string::npos) << report;
    // The report's last lines must contain "exit N:" with the same status the process returned.
    EXPECT_NE(report.find("exit " + std::to_string(c.exitStatus) + ":"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    // srec_cat reads what the unit had received; the signal may come before packet 1.
    const auto info = RunProcess({"srec_info", MemoryPath()});
    EXPECT_EQ(info.status, 0);
    const auto ranges = SrecInfoRanges(info.out);
    // Only the vector page range is required, because the simulator may stop before it takes
    // packet 1.
    EXPECT_NE(std::find(ranges.begin(), ranges.end(), UnitMemory::Range{0xFF00, 0xFFFF}),
              ranges.end())
        << info.out;
}

// Signals give exit status 3, a 1-second time-out gives 1, and a dropped line at packet 1 gives 4.
INSTANTIATE_TEST_SUITE_P(
    Ends, StopTest,
    ::testing::Values(
        StopCase{"sigterm", {}, SIGTERM, 3, "stopped by SIGTERM"},
        StopCase{"sigint", {}, SIGINT, 3, "stopped by SIGINT"},
        StopCase{"timeout", {"--timeout", "1"}, 0, 1, "time-out: no end packet within 1.000 s"},
        StopCase{"droppedline",
                 {"--drop-line", "1"},
                 0,
                 4,
                 "fault: the unit leaves the line at packet 1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnitSimProcessTest, DroppedLineIsAHangUpForTheHost) {
    ASSERT_NO_FATAL_FAILURE(Start({"--no-pace", "--drop-line", "1"}));
    auto host = Handshake(B9600);
    ASSERT_TRUE(host->Write(VectorPageBytes()));
    EXPECT_EQ(host->Read(256), VectorData());
    ASSERT_TRUE(host->Write(MakePacket(0x8000, Data(64, 1))));
    // After the drop, packet 1 gets no echo and the host sees a hang-up.
    EXPECT_TRUE(host->Read(64).empty());
    EXPECT_TRUE(host->HungUp());
    EXPECT_EQ(ExitStatus(), 4);
}

// A host that takes the line for exclusive use and closes it without giving that up
// must still be able to open it again: the simulator's own descriptor on the slave
// keeps the terminal alive, so it clears the flag as a real port's last close would.
TEST_F(UnitSimProcessTest, HostCanReopenTheLineAfterExclusiveUse) {
    ASSERT_NO_FATAL_FAILURE(Start({"--no-pace"}));
    // The child drops to an unprivileged user before opening the slave, so the slave must be
    // readable and writable by anyone.
    ASSERT_EQ(::chmod(m_path.c_str(), 0666), 0);
    const int kWaitMs = static_cast<int>(kWaitLimit.count());
    // Two pipes: toParent lets the child report that it closed its descriptor, and toChild lets
    // the parent allow the re-open.
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe2(toParent, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
    UniqueFd fromChild(toParent[0]), childOut(toParent[1]), toChildIn(toChild[0]),
        goChild(toChild[1]);

    // The child only ever leaves through _exit, so it never returns into gtest or runs
    // destructors. Status codes 20 to 27 name the step that failed.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The host, as an ordinary user (root may open an exclusive terminal anyway).
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(20);
        int fd = ::open(m_path.c_str(), O_RDWR | O_NOCTTY);
        // TIOCEXCL sets exclusive use, so later opens by non-root processes are refused with EBUSY
        // while the flag stays set.
        if (fd < 0 || ::ioctl(fd, TIOCEXCL) != 0)
            ::_exit(21);
        // Sends the five-byte entry command and expects all five bytes to be written at once.
        if (::write(fd, kEntryCommand.data(), kEntryCommand.size()) != 5)
            ::_exit(22);
        char ack[3];
        pollfd p{fd, POLLIN, 0};
        // Waits for input, then expects the whole three-byte answer in a single read.
        if (::poll(&p, 1, kWaitMs) != 1 || ::read(fd, ack, 3) != 3)
            ::_exit(23);
        ::close(fd);
        char go = 0;
        // Tells the parent that the exclusive descriptor is closed.
        if (::write(childOut.Get(), "c", 1) != 1)
            ::_exit(24);
        // The parent writes "go" only after the report shows "host closed the line", so the
        // simulator has handled the close before the re-open is tried.
        pollfd q{toChildIn.Get(), POLLIN, 0};
        if (::poll(&q, 1, kWaitMs) != 1 || ::read(toChildIn.Get(), &go, 1) != 1)
            ::_exit(25);
        // 0 means the re-open worked, 26 means it was refused as busy, and 27 means any other
        // error.
        fd = ::open(m_path.c_str(), O_RDWR | O_NOCTTY);
        ::_exit(fd >= 0 ? 0 : errno == EBUSY ? 26 : 27);
    }
    // A pollable descriptor that becomes readable when the child exits, so its end can be awaited
    // with a deadline.
    UniqueFd childDone(PidFdOpen(pid));
    pollfd p{fromChild.Get(), POLLIN, 0};
    char closed = 0;
    EXPECT_TRUE(::poll(&p, 1, kWaitMs) == 1 && ::read(fromChild.Get(), &closed, 1) == 1);
    EXPECT_TRUE(WaitForFileText(ReportPath(), "host closed the line")) << ReportText();
    EXPECT_EQ(::write(goChild.Get(), "g", 1), 1);
    pollfd d{childDone.Get(), POLLIN, 0};
    // A child still running after the wait limit is killed, so that waitpid below cannot block
    // forever.
    if (::poll(&d, 1, kWaitMs) != 1)
        ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "26: the re-open was refused as busy";
}

TEST_F(UnitSimProcessTest, CommandLineErrorsAndHelp) {
    // An invalid --answer value gives exit status 2.
    EXPECT_EQ(RunProcess({kSim, "--answer", "maybe"}).status, 2);
    const auto help = RunProcess({kSim, "--help"});
    EXPECT_EQ(help.status, 0);
    // --help exits 0, and its output starts with the usage line.
    EXPECT_EQ(help.out.rfind("Usage: vennix-unit-sim", 0), 0u);

    // A link over a file that is not a link is refused, and the file is kept.
    const std::string file = m_dir / "precious";
    // Creates a plain file at the --link path before the run.
    std::ofstream(file) << "keep";
    const auto refused = RunProcess({kSim, "--link", file, "--timeout", "5"});
    // Refusing the link gives exit status 5 before any slave path is printed, and the file's
    // contents are untouched.
    EXPECT_EQ(refused.status, 5);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(ReadFile(file), "keep");
}

} // namespace
