#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "PtyUnit.h"
#include "serial/PortDevices.h"
#include "serial/SerialPort.h"
#include "support/Bytes.h"
#include "support/TempDir.h"

// Looks inside a port: what the reader has buffered, and the device it holds.
struct SerialPortProbe {
    static int Buffered(SerialPort& port) {
        std::lock_guard lock(port.m_rxLock);
        return port.m_nRxCount;
    }
    static std::vector<std::uint8_t> Contents(SerialPort& port) {
        std::lock_guard lock(port.m_rxLock);
        return {port.m_rxBuffer.begin(), port.m_rxBuffer.begin() + port.m_nRxCount};
    }
    // Keeps the reader from appending while the returned lock is held.
    static std::unique_lock<std::mutex> Hold(SerialPort& port) {
        return std::unique_lock(port.m_rxLock);
    }
    static int Device(const SerialPort& port) { return port.m_hComm.Get(); }
};

namespace {

// The indices every caller uses: 8 data bits, no parity, one stop bit.
constexpr int kCom1 = 0;
constexpr int kBaud9600 = 6;
constexpr int kNoParity = 0;
constexpr int kEightBits = 1;
constexpr int kOneStop = 0;

int OpenCom1(SerialPort& port, int baud = kBaud9600) {
    return port.Open(kCom1, baud, kNoParity, kEightBits, kOneStop);
}

std::size_t CountEntries(const char* dir) {
    std::error_code ec;
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir, ec),
                                                  std::filesystem::directory_iterator()));
}
std::size_t OpenFds() {
    return CountEntries("/proc/self/fd");
}
std::size_t Threads() {
    return CountEntries("/proc/self/task");
}

// Reads from the port until `count` bytes have come or the deadline passed.
Bytes ReadPort(SerialPort& port, std::size_t count) {
    Bytes got;
    WaitUntil([&] {
        std::uint8_t chunk[300];
        const int n = port.Read(chunk, sizeof chunk);
        got.insert(got.end(), chunk, chunk + n);
        return got.size() >= count;
    });
    return got;
}

bool WaitBuffered(SerialPort& port, int count) {
    return WaitUntil([&] { return SerialPortProbe::Buffered(port) >= count; });
}

// ---------------------------------------------------------------- the append rule

struct AppendCase {
    const char* name;
    int held;     // bytes already buffered
    int chunk;    // bytes arriving
    int expected; // bytes buffered afterwards
    bool kept;    // whether the held bytes survive
};

class AppendRuleTest : public ::testing::TestWithParam<AppendCase> {};

TEST_P(AppendRuleTest, ChunkThatWouldPassTheLimitEmptiesTheBufferFirst) {
    const AppendCase& c = GetParam();
    std::array<std::uint8_t, kRxBufferSize> buffer{};
    for (int i = 0; i < c.held; ++i)
        buffer[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7);
    const Bytes chunk(static_cast<std::size_t>(c.chunk), 0xC5);

    const int count = AppendReceived(buffer, c.held, chunk);

    ASSERT_EQ(count, c.expected);
    const int start = c.kept ? c.held : 0;
    for (int i = 0; i < start; ++i)
        EXPECT_EQ(buffer[static_cast<std::size_t>(i)], static_cast<std::uint8_t>(i * 7));
    for (int i = start; i < count; ++i)
        EXPECT_EQ(buffer[static_cast<std::size_t>(i)], 0xC5) << "at " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppendRuleTest,
    ::testing::Values(AppendCase{"IntoEmpty", 0, 10, 10, true},
                      AppendCase{"FillsToExactlyTheLimit", 1000, 24, 1024, true},
                      AppendCase{"OneBytePastTheLimit", 1000, 25, 25, false},
                      AppendCase{"ThirtyOnTopOfAThousand", 1000, 30, 30, false},
                      AppendCase{"FullBufferAndOneMore", 1024, 1, 1, false},
                      AppendCase{"FullChunkIntoEmpty", 0, 1024, 1024, true},
                      AppendCase{"FullChunkOnTopOfOne", 1, 1024, 1024, false},
                      AppendCase{"EmptyChunk", 1024, 0, 1024, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ a port over a pty

class SerialPortPtyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_unit.Valid());
        SetPortDevice(kCom1, m_unit.SlavePath());
        // A sanitizer may start a helper thread with the first thread of the process;
        // let that happen before counting.
        std::thread([] {}).join();
        m_baseFds = OpenFds();
        m_baseThreads = Threads();
    }
    void TearDown() override { SetPortDevice(kCom1, ""); }

    PtyUnit m_unit;
    std::size_t m_baseFds = 0;
    std::size_t m_baseThreads = 0;
};

TEST_F(SerialPortPtyTest, EveryByteValuePassesUnchangedBothWays) {
    SerialPort port;
    ASSERT_EQ(OpenCom1(port), 1);
    // Up and down once: CR, LF, XON, XOFF, ^C, ^D, DEL and 0xFF meet every neighbour
    // a translating or filtering line would trip over.
    Bytes all = Pattern(256, 0);
    all.insert(all.end(), all.rbegin(), all.rend());

    ASSERT_TRUE(m_unit.Send(all));
    EXPECT_EQ(ReadPort(port, all.size()), all);

    EXPECT_EQ(port.Write(all.data(), static_cast<int>(all.size())), static_cast<int>(all.size()));
    EXPECT_EQ(m_unit.Receive(all.size()), all);
}

TEST_F(SerialPortPtyTest, ReadTakesFromTheFrontInArrivalOrder) {
    SerialPort port;
    ASSERT_EQ(OpenCom1(port), 1);
    Bytes dst(120, 0xEE);

    // Nothing buffered: 0 and dst untouched.
    EXPECT_EQ(port.Read(dst.data(), 100), 0);
    EXPECT_EQ(dst, Bytes(120, 0xEE));

    // 20 buffered: 8, then the remaining 12 in order; nothing written past them.
    ASSERT_TRUE(m_unit.Send(Pattern(20, 1)));
    ASSERT_TRUE(WaitBuffered(port, 20));
    ASSERT_EQ(port.Read(dst.data(), 8), 8);
    EXPECT_EQ(Bytes(dst.begin(), dst.begin() + 8), Pattern(8, 1));
    EXPECT_EQ(dst[8], 0xEE);
    ASSERT_EQ(port.Read(dst.data(), 100), 12);
    EXPECT_EQ(Bytes(dst.begin(), dst.begin() + 12), Pattern(12, 9));
    EXPECT_EQ(dst[12], 0xEE);
    EXPECT_EQ(port.Read(dst.data(), 100), 0);

    // Exactly max buffered: all of it, and the buffer is empty afterwards.
    ASSERT_TRUE(m_unit.Send(Pattern(5, 50)));
    ASSERT_TRUE(WaitBuffered(port, 5));
    ASSERT_EQ(port.Read(dst.data(), 5), 5);
    EXPECT_EQ(Bytes(dst.begin(), dst.begin() + 5), Pattern(5, 50));
    EXPECT_EQ(port.Read(dst.data(), 5), 0);

    // ResetReceive drops what is buffered.
    ASSERT_TRUE(m_unit.Send(Pattern(9, 70)));
    ASSERT_TRUE(WaitBuffered(port, 9));
    port.ResetReceive();
    EXPECT_EQ(port.Read(dst.data(), 100), 0);
}

TEST_F(SerialPortPtyTest, MoreThanABufferWaitingKeepsOnlyTheNewestBytesInOrder) {
    SerialPort port;
    ASSERT_EQ(OpenCom1(port), 1);
    // 2100 bytes whose last one is the only 0xFF, so its arrival marks the end.
    Bytes stream(2100);
    for (std::size_t i = 0; i < stream.size(); ++i)
        stream[i] = static_cast<std::uint8_t>(i % 255);
    stream.back() = 0xFF;

    {
        // With the buffer held, the reader can take one chunk at most; the rest has to
        // pile up in the device, more than a buffer's worth.
        auto hold = SerialPortProbe::Hold(port);
        ASSERT_TRUE(m_unit.Send(stream));
        const int fd = SerialPortProbe::Device(port);
        ASSERT_TRUE(WaitUntil([&] {
            int waiting = 0;
            return ::ioctl(fd, FIONREAD, &waiting) == 0 &&
                   waiting >= static_cast<int>(stream.size()) - kRxBufferSize;
        }));
    }
    ASSERT_TRUE(WaitUntil([&] {
        const Bytes held = SerialPortProbe::Contents(port);
        return !held.empty() && held.back() == 0xFF;
    }));

    const Bytes held = SerialPortProbe::Contents(port);
    ASSERT_LE(held.size(), static_cast<std::size_t>(kRxBufferSize));
    EXPECT_TRUE(std::equal(held.begin(), held.end(), stream.end() - static_cast<long>(held.size())))
        << "the buffer must hold the newest bytes, in order";
    EXPECT_EQ(ReadPort(port, held.size()), held);
}

TEST_F(SerialPortPtyTest, OpenOnAnOpenPortChangesNothing) {
    SerialPort port;
    ASSERT_EQ(OpenCom1(port, kBaud9600), 1);
    ASSERT_TRUE(m_unit.Send({'a', 'b', 'c'}));
    ASSERT_TRUE(WaitBuffered(port, 3));

    EXPECT_EQ(OpenCom1(port, 3), 0);

    termios tio{};
    ASSERT_EQ(::tcgetattr(SerialPortProbe::Device(port), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B9600));
    EXPECT_EQ(SerialPortProbe::Buffered(port), 3);
    ASSERT_TRUE(m_unit.Send({'d'}));
    EXPECT_EQ(ReadPort(port, 4), (Bytes{'a', 'b', 'c', 'd'}));
}

struct SettingsCase {
    const char* name;
    int baud, parity, byteSize, stopBits;
    speed_t speed;
    tcflag_t frame; // CSIZE, PARENB, PARODD and CSTOPB as the device must report them
};

// Whether the terminal at `path` keeps `frame` when asked for it directly. Pseudo-
// terminals of recent kernels force 8 bits without parity.
bool TerminalTakes(const std::string& path, tcflag_t frame) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    termios tio{};
    if (!fd.Valid() || ::tcgetattr(fd.Get(), &tio) != 0)
        return false;
    tio.c_cflag = (tio.c_cflag & ~(CSIZE | PARENB | PARODD | CSTOPB)) | frame;
    termios got{};
    return ::tcsetattr(fd.Get(), TCSANOW, &tio) == 0 && ::tcgetattr(fd.Get(), &got) == 0 &&
           (got.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB)) == frame;
}

class SerialPortSettingsTest : public SerialPortPtyTest,
                               public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SerialPortSettingsTest, OpenSucceedsOnlyWhenTheDeviceTookTheSettings) {
    const SettingsCase& c = GetParam();
    const bool takes = TerminalTakes(m_unit.SlavePath(), c.frame);
    SerialPort port;
    const int opened = port.Open(kCom1, c.baud, c.parity, c.byteSize, c.stopBits);
    if (!takes) {
        // Read back and refused; the device stays held until Close.
        EXPECT_EQ(opened, 0);
        EXPECT_EQ(OpenCom1(port), 0);
        port.Close();
        EXPECT_EQ(OpenCom1(port), 1);
        return;
    }
    ASSERT_EQ(opened, 1);
    termios tio{};
    ASSERT_EQ(::tcgetattr(SerialPortProbe::Device(port), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), c.speed);
    EXPECT_EQ(cfgetispeed(&tio), c.speed);
    EXPECT_EQ(tio.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB), c.frame);
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD | CRTSCTS), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SerialPortSettingsTest,
    ::testing::Values(SettingsCase{"Handshake1200", 3, 0, 1, 0, B1200, CS8},
                      SettingsCase{"Handshake2400", 4, 0, 1, 0, B2400, CS8},
                      SettingsCase{"Data9600", 6, 0, 1, 0, B9600, CS8},
                      SettingsCase{"Slowest110", 0, 0, 1, 0, B110, CS8},
                      SettingsCase{"Fastest19200", 7, 0, 1, 0, B19200, CS8},
                      SettingsCase{"TwoStopBits", 6, 0, 1, 2, B9600, CS8 | CSTOPB},
                      SettingsCase{"SevenOddTwo", 6, 1, 0, 2, B9600,
                                   CS7 | PARENB | PARODD | CSTOPB},
                      SettingsCase{"EightEvenOne", 6, 2, 1, 0, B9600, CS8 | PARENB}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialPortPtyTest, OpenRefusesWhatItCannotSetUp) {
    // Indices outside the tables: 0, and nothing is held, so a good Open follows at once.
    const std::array<std::array<int, 5>, 10> badIndices{{{-1, 6, 0, 1, 0},
                                                         {4, 6, 0, 1, 0},
                                                         {0, -1, 0, 1, 0},
                                                         {0, 8, 0, 1, 0},
                                                         {0, 6, -1, 1, 0},
                                                         {0, 6, 3, 1, 0},
                                                         {0, 6, 0, -1, 0},
                                                         {0, 6, 0, 2, 0},
                                                         {0, 6, 0, 1, -1},
                                                         {0, 6, 0, 1, 3}}};
    SerialPort port;
    for (const auto& i : badIndices)
        EXPECT_EQ(port.Open(i[0], i[1], i[2], i[3], i[4]), 0)
            << i[0] << " " << i[1] << " " << i[2] << " " << i[3] << " " << i[4];
    EXPECT_EQ(OpenFds(), m_baseFds);
    EXPECT_EQ(OpenCom1(port), 1);
    port.Close();

    // One and a half stop bits cannot be set on a termios line: the device was tried,
    // so the object holds it until Close.
    EXPECT_EQ(port.Open(kCom1, kBaud9600, kNoParity, kEightBits, 1), 0);
    EXPECT_EQ(OpenCom1(port), 0);
    port.Close();

    // Something that is not a terminal.
    SetPortDevice(kCom1, "/dev/null");
    EXPECT_EQ(OpenCom1(port), 0);
    port.Close();
    EXPECT_EQ(OpenFds(), m_baseFds);
}

TEST_F(SerialPortPtyTest, MissingDeviceIsNotTriedAgainUntilClose) {
    const TempDir dir;
    const std::filesystem::path link = dir / "ttyLate";
    SetPortDevice(kCom1, link.string());

    SerialPort port;
    EXPECT_EQ(OpenCom1(port), 0);
    // The device appears; a second Open without Close still fails without trying it.
    std::filesystem::create_symlink(m_unit.SlavePath(), link);
    EXPECT_EQ(OpenCom1(port), 0);
    port.Close();
    EXPECT_EQ(OpenCom1(port), 1);
    port.Close();
}

TEST_F(SerialPortPtyTest, CloseIsSafeInEveryState) {
    {
        SerialPort fresh;
        fresh.Close();
        fresh.Close();
        EXPECT_EQ(OpenCom1(fresh), 1);
        fresh.Close();
        fresh.Close();
    }
    {
        SetPortDevice(kCom1, "/dev/vennix-no-such-tty");
        SerialPort failed;
        EXPECT_EQ(OpenCom1(failed), 0);
        failed.Close();
        failed.Close();
        SetPortDevice(kCom1, m_unit.SlavePath());
        EXPECT_EQ(OpenCom1(failed), 1);
    }
    EXPECT_EQ(OpenFds(), m_baseFds);
    EXPECT_EQ(Threads(), m_baseThreads);
}

TEST_F(SerialPortPtyTest, CloseKeepsTheBufferUntilTheNextOpen) {
    SerialPort port;
    ASSERT_EQ(OpenCom1(port), 1);
    ASSERT_TRUE(m_unit.Send({1, 2, 3}));
    ASSERT_TRUE(WaitBuffered(port, 3));
    port.Close();
    EXPECT_EQ(SerialPortProbe::Buffered(port), 3);
    ASSERT_EQ(OpenCom1(port), 1);
    std::uint8_t dst[8];
    EXPECT_EQ(port.Read(dst, 8), 0);
}

TEST_F(SerialPortPtyTest, SecondOpenerIsRefused) {
    SerialPort first;
    SerialPort second;
    ASSERT_EQ(OpenCom1(first), 1);
    int exclusive = 0;
    ASSERT_EQ(::ioctl(SerialPortProbe::Device(first), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);

    // Refused by the lock even though the tests may run as root, whom TIOCEXCL lets in.
    EXPECT_EQ(OpenCom1(second), 0);
    second.Close();
    // The refused opener wrote nothing: the unit sees the owner's byte first.
    const std::uint8_t stray[] = {'s'};
    EXPECT_EQ(second.Write(stray, 1), 1);
    const std::uint8_t owner[] = {'o'};
    EXPECT_EQ(first.Write(owner, 1), 1);
    EXPECT_EQ(m_unit.Receive(1), Bytes{'o'});

    first.Close();
    EXPECT_EQ(OpenCom1(second), 1);
    second.Close();

    // After Close the terminal is no longer exclusive and the lock is free.
    UniqueFd other(::open(m_unit.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(other.Valid());
    ASSERT_EQ(::ioctl(other.Get(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    EXPECT_EQ(::flock(other.Get(), LOCK_EX | LOCK_NB), 0);
}

TEST_F(SerialPortPtyTest, AnotherProgramHoldingTheLockKeepsThePortClosed) {
    UniqueFd other(::open(m_unit.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(other.Valid());
    ASSERT_EQ(::flock(other.Get(), LOCK_EX | LOCK_NB), 0);

    SerialPort port;
    EXPECT_EQ(OpenCom1(port), 0);
    port.Close();
    int exclusive = 1;
    ASSERT_EQ(::ioctl(other.Get(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0) << "a refused opener must leave the other's line alone";

    ::flock(other.Get(), LOCK_UN);
    EXPECT_EQ(OpenCom1(port), 1);
}

TEST_F(SerialPortPtyTest, CloseWhileTheUnitKeepsSending) {
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        const Bytes burst = Pattern(256, 0);
        while (!stop.load()) {
            // Bounded wait for room; the port may be closed and nobody reading.
            pollfd out{m_unit.Master(), POLLOUT, 0};
            if (::poll(&out, 1, 10) > 0)
                (void)!::write(m_unit.Master(), burst.data(), burst.size());
        }
    });
    for (int round = 0; round < 20; ++round) {
        SerialPort port;
        ASSERT_EQ(OpenCom1(port), 1);
        ASSERT_TRUE(WaitBuffered(port, 1));
        port.Close();
        EXPECT_EQ(Threads(), m_baseThreads + 1) << "only the sender may be left";
    }
    stop = true;
    sender.join();
    EXPECT_EQ(OpenFds(), m_baseFds);
}

TEST_F(SerialPortPtyTest, UnitDisappearingEndsTheReaderQuietly) {
    SerialPort port;
    ASSERT_EQ(OpenCom1(port), 1);
    ASSERT_TRUE(m_unit.Send({'h', 'i'}));
    ASSERT_TRUE(WaitBuffered(port, 2));
    ASSERT_EQ(Threads(), m_baseThreads + 1);

    m_unit.Disconnect();
    // The reader sees the hang-up and ends by itself (no spinning on a dead line).
    EXPECT_TRUE(WaitUntil([&] { return Threads() == m_baseThreads; }));

    // The port stays held: buffered bytes are still there, writes say they did not go
    // out but do not hang, and a second Open is refused until Close.
    EXPECT_EQ(ReadPort(port, 2), (Bytes{'h', 'i'}));
    const Bytes packet(519, 0x5A);
    EXPECT_LT(port.Write(packet.data(), static_cast<int>(packet.size())), 519);
    EXPECT_EQ(OpenCom1(port), 0);
    port.Close();
    EXPECT_EQ(OpenFds(), m_baseFds - 1) << "the master was closed by the test";
}

TEST_F(SerialPortPtyTest, WriteGivesUpOnALineThatTakesNothing) {
    SerialPort port;
    ASSERT_EQ(OpenCom1(port), 1);
    // The unit reads nothing: once the terminal's queues are full the write stalls and
    // must come back after the stall limit instead of blocking the user for good.
    const Bytes flood(1 << 20, 0x55);
    EXPECT_LT(port.Write(flood.data(), static_cast<int>(flood.size())),
              static_cast<int>(flood.size()));
    // The port still works once the unit reads again.
    EXPECT_FALSE(m_unit.Receive(1).empty());
    ASSERT_TRUE(m_unit.Send({'k'}));
    EXPECT_EQ(ReadPort(port, 1), Bytes{'k'});
}

TEST_F(SerialPortPtyTest, DestructorClosesAnOpenPort) {
    {
        SerialPort port;
        ASSERT_EQ(OpenCom1(port), 1);
        ASSERT_TRUE(m_unit.Send({7}));
        ASSERT_TRUE(WaitBuffered(port, 1));
    }
    EXPECT_EQ(Threads(), m_baseThreads);
    EXPECT_EQ(OpenFds(), m_baseFds);
    SerialPort next;
    EXPECT_EQ(OpenCom1(next), 1);
}

TEST_F(SerialPortPtyTest, WriteOnAClosedPortReturnsCountAndSendsNothing) {
    SerialPort port;
    const std::uint8_t bytes[] = {1, 2, 3};
    EXPECT_EQ(port.Write(bytes, 3), 3);
    ASSERT_EQ(OpenCom1(port), 1);
    EXPECT_EQ(port.Write(bytes, 0), 0);
    const std::uint8_t mark[] = {9};
    EXPECT_EQ(port.Write(mark, 1), 1);
    EXPECT_EQ(m_unit.Receive(1), Bytes{9});
}

} // namespace
