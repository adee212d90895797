#include "serial/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <system_error>

#include "serial/PortDevices.h"
#include "serial/PortDiagnosis.h"

// The longest write the flash logic makes, a 519-byte packet at the slowest handshake
// rate, fits twice into one deadline.
static_assert(SerialPort::kWriteDeadline >= std::chrono::milliseconds(2 * 519 * 10 * 1000 / 1200));

namespace {

template <typename Table> bool InTable(int index, const Table& table) {
    return index >= 0 && static_cast<std::size_t>(index) < table.size();
}

speed_t SpeedOf(std::uint32_t rate) {
    switch (rate) {
    case 110:
        return B110;
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    default:
        return B0;
    }
}

// The bits of c_cflag that carry the data bits, parity and stop bits.
constexpr tcflag_t kFrameBits = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;

// Builds the frame bits for the table codes; false for a combination termios cannot
// express (one and a half stop bits).
bool FrameBits(std::uint8_t byteSize, std::uint8_t parity, std::uint8_t stopBits, tcflag_t& bits) {
    bits = byteSize == 7 ? CS7 : CS8;
    if (parity == ODDPARITY)
        bits |= PARENB | PARODD;
    else if (parity == EVENPARITY)
        bits |= PARENB;
    if (stopBits == TWOSTOPBITS)
        bits |= CSTOPB;
    return stopBits != ONE5STOPBITS;
}

// A raw 8-bit-clean line: no translation, no echo, no signals, no flow control.
void MakeRaw(termios& tio) {
    cfmakeraw(&tio);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | ISTRIP | INLCR | IGNCR | ICRNL | PARMRK);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    tio.c_cflag &= ~(CRTSCTS | kFrameBits);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
}

// True when the device reports what was asked: speed, frame and a raw line.
bool SettingsTaken(const termios& want, const termios& got) {
    return cfgetospeed(&got) == cfgetospeed(&want) && cfgetispeed(&got) == cfgetispeed(&want) &&
           (got.c_cflag & kFrameBits) == (want.c_cflag & kFrameBits) &&
           (got.c_cflag & CRTSCTS) == 0 && (got.c_oflag & OPOST) == 0 &&
           (got.c_lflag & (ICANON | ECHO | ISIG)) == 0 &&
           (got.c_iflag & (IXON | IXOFF | ISTRIP | INLCR | IGNCR | ICRNL)) == 0;
}

constexpr std::array<const char*, 3> kParityNames{"no parity", "odd parity", "even parity"};
constexpr std::array<const char*, 3> kStopBitNames{"1 stop bit", "1.5 stop bits", "2 stop bits"};

// Errors after which the device is not coming back on this descriptor.
bool IsGone(int err) {
    return err == EIO || err == ENXIO || err == ENODEV || err == EPIPE;
}

std::string WentAway(int err) {
    return (IsGone(err) ? "went away (" : "failed (") + std::string(std::strerror(err)) + ")";
}

// Milliseconds left until `deadline`, at least 0: the time-out for the next poll().
int MsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    return left > 0 ? static_cast<int>(std::min<long long>(left, INT_MAX)) : 0;
}

template <typename Call> int RetryEintr(Call call) {
    int rc;
    do
        rc = call();
    while (rc < 0 && errno == EINTR);
    return rc;
}

} // namespace

int AppendReceived(std::span<std::uint8_t, kRxBufferSize> buffer, int count,
                   std::span<const std::uint8_t> chunk) {
    // The reader never hands over more than kRxBufferSize; should it, the newest bytes win.
    if (chunk.size() > buffer.size())
        chunk = chunk.last(buffer.size());
    const int len = static_cast<int>(chunk.size());
    if (count < 0 || count + len > kRxBufferSize)
        count = 0;
    std::copy(chunk.begin(), chunk.end(), buffer.begin() + count);
    return count + len;
}

SerialPort::~SerialPort() {
    KeepClaim(false);
    Close();
}

int SerialPort::Open(int port, int baud, int parity, int byteSize, int stopBits) {
    m_nOpenErrno = 0;
    if (m_bHeld) {
        m_strOpenError = m_strDevice + ": already open in this program";
        return 0;
    }
    if (!InTable(port, g_portNames)) {
        m_strOpenError = "port index " + std::to_string(port) + " is not in the port table";
        return 0;
    }
    if (!InTable(baud, g_baudRates) || !InTable(parity, g_parityCodes) ||
        !InTable(byteSize, g_byteSizes) || !InTable(stopBits, g_stopBitCodes)) {
        m_strOpenError = PortDevicePath(port) + ": line settings outside the settings tables";
        return 0;
    }
    m_bHeld = true; // from here until Close, even when the device open fails
    if (!OpenDevice(port, baud, parity, byteSize, stopBits))
        return 0;
    {
        std::lock_guard lock(m_rxLock);
        m_nRxCount = 0;
    }
    m_hWakeEvent.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!m_hWakeEvent.Valid()) {
        FailOpen(errno, "cannot start the reader");
        return 0;
    }
    {
        std::lock_guard lock(m_lineLock);
        m_strLineError.clear();
    }
    m_bGone = false;
    try {
        m_hReaderThread = std::thread(&SerialPort::ReaderThread, this);
    } catch (const std::system_error& e) {
        FailOpen(e.code().value(), "cannot start the reader");
        return 0;
    }
    m_strOpenError.clear();
    m_bOpen = true;
    return 1;
}

bool SerialPort::FailOpen(int err, const std::string& what) {
    m_nOpenErrno = what.empty() ? err : 0;
    m_strOpenError =
        what.empty() ? std::string() : m_strDevice + ": " + what + " (" + std::strerror(err) + ")";
    return false;
}

bool SerialPort::FailOpen(const std::string& text) {
    m_nOpenErrno = 0;
    m_strOpenError = m_strDevice + ": " + text;
    return false;
}

bool SerialPort::AcquireDevice(const std::string& path) {
    if (m_hClaim.Valid() && m_strClaimPath != path)
        ReleaseClaim();
    if (m_hClaim.Valid()) {
        // Through the claim: TIOCEXCL would refuse a fresh open, and the lock stays
        // with the claimed open file.
        m_hComm.Reset(::fcntl(m_hClaim.Get(), F_DUPFD_CLOEXEC, 0));
        if (!m_hComm.Valid())
            return FailOpen(errno);
        m_bLocked = m_bExclusive = true;
        return true;
    }
    m_hComm.Reset(RetryEintr(
        [&] { return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK); }));
    const int fd = m_hComm.Get();
    if (fd < 0)
        return FailOpen(errno);
    // The flock refuses a second opener even when it runs as root, which TIOCEXCL
    // does not; take it first so that a line someone else holds is left as it is.
    if (RetryEintr([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0)
        return FailOpen(errno);
    m_bLocked = true;
    if (::ioctl(fd, TIOCEXCL) != 0)
        return FailOpen(errno);
    m_bExclusive = true;
    return true;
}

bool SerialPort::OpenDevice(int port, int baud, int parity, int byteSize, int stopBits) {
    m_strDevice = PortDevicePath(port);
    if (!AcquireDevice(m_strDevice))
        return false;
    const int fd = m_hComm.Get();

    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return FailOpen(errno);
    m_savedTermios = tio;
    m_bSavedTermios = true;
    MakeRaw(tio);
    tcflag_t frame = 0;
    if (!FrameBits(g_byteSizes[byteSize], g_parityCodes[parity], g_stopBitCodes[stopBits], frame))
        return FailOpen("one and a half stop bits cannot be set on this system");
    tio.c_cflag |= frame;
    const speed_t speed = SpeedOf(g_baudRates[baud]);
    if (::cfsetospeed(&tio, speed) != 0 || ::cfsetispeed(&tio, speed) != 0)
        return FailOpen(errno, "cannot set the line rate");
    if (RetryEintr([&] { return ::tcsetattr(fd, TCSANOW, &tio); }) != 0)
        return FailOpen(errno);
    // tcsetattr succeeds when any one change was taken; ask what the device did.
    termios got{};
    if (::tcgetattr(fd, &got) != 0)
        return FailOpen(errno);
    if (!SettingsTaken(tio, got))
        return FailOpen("the device does not take " + std::to_string(g_baudRates[baud]) +
                        " baud, " + std::to_string(g_byteSizes[byteSize]) + " data bits, " +
                        kParityNames[parity] + ", " + kStopBitNames[stopBits]);
    // Whatever waited was sent or received under the old settings.
    RetryEintr([&] { return ::tcflush(fd, TCIOFLUSH); });
    m_nBaud = g_baudRates[baud];
    return true;
}

void SerialPort::Close() {
    if (m_hReaderThread.joinable()) {
        const std::uint64_t one = 1;
        RetryEintr([&] { return static_cast<int>(::write(m_hWakeEvent.Get(), &one, sizeof one)); });
        m_hReaderThread.join();
    }
    if (m_bSavedTermios) {
        // Leave the line as we found it; a device that has gone away cannot take it.
        RetryEintr([&] { return ::tcsetattr(m_hComm.Get(), TCSANOW, &m_savedTermios); });
        m_bSavedTermios = false;
    }
    if (m_bKeepClaim && m_bLocked) {
        // Keep the open file, its lock and the exclusive flag for the next Open.
        if (!m_hClaim.Valid()) {
            m_hClaim = std::move(m_hComm);
            m_strClaimPath = m_strDevice;
        }
    } else if (m_bExclusive) {
        // The flag stays on the terminal while anyone else keeps it open (the master
        // side of a pseudo-terminal does); clear it so the next Open gets in.
        ::ioctl(m_hComm.Get(), TIOCNXCL);
    }
    m_hComm.Reset();
    m_hWakeEvent.Reset();
    m_bLocked = false;
    m_bExclusive = false;
    m_bOpen = false;
    m_bHeld = false;
}

void SerialPort::KeepClaim(bool keep) {
    m_bKeepClaim = keep;
    if (!keep)
        ReleaseClaim();
}

void SerialPort::ReleaseClaim() {
    if (!m_hClaim.Valid())
        return;
    // An open port shares the claimed file and clears the flag at its own Close.
    if (!m_hComm.Valid())
        ::ioctl(m_hClaim.Get(), TIOCNXCL);
    m_hClaim.Reset();
    m_strClaimPath.clear();
}

std::string SerialPort::OpenError() const {
    if (m_nOpenErrno != 0)
        return DescribeOpenFailure(m_strDevice, m_nOpenErrno);
    return m_strOpenError;
}

std::string SerialPort::LineError() const {
    std::lock_guard lock(m_lineLock);
    return m_strLineError;
}

void SerialPort::NoteLineError(const std::string& reason, bool gone) {
    {
        std::lock_guard lock(m_lineLock);
        if (m_strLineError.empty())
            m_strLineError = m_strDevice + " " + reason;
    }
    if (gone)
        m_bGone = true;
}

void SerialPort::ResetReceive() {
    std::lock_guard lock(m_rxLock);
    m_nRxCount = 0;
}

int SerialPort::Read(std::uint8_t* dst, int max) {
    std::lock_guard lock(m_rxLock);
    if (dst == nullptr || max <= 0 || m_nRxCount == 0)
        return 0;
    const int taken = std::min(max, m_nRxCount);
    std::memcpy(dst, m_rxBuffer.data(), static_cast<std::size_t>(taken));
    std::memmove(m_rxBuffer.data(), m_rxBuffer.data() + taken,
                 static_cast<std::size_t>(m_nRxCount - taken));
    m_nRxCount -= taken;
    return taken;
}

int SerialPort::Write(const std::uint8_t* buf, int n) {
    std::lock_guard lock(m_rxLock);
    if (!m_bOpen || buf == nullptr || n <= 0 || m_bGone)
        return 0;
    const int fd = m_hComm.Get();
    const auto deadline = std::chrono::steady_clock::now() + m_writeDeadline;
    int done = 0;
    while (done < n) {
        const ssize_t wrote = ::write(fd, buf + done, static_cast<std::size_t>(n - done));
        if (wrote > 0) {
            done += static_cast<int>(wrote);
            continue;
        }
        const int err = wrote < 0 ? errno : EIO;
        if (err == EINTR)
            continue;
        if (err != EAGAIN && err != EWOULDBLOCK) {
            NoteLineError(WentAway(err), IsGone(err));
            return done;
        }
        // The output queue is full: wait for room until the deadline.
        const int left = MsLeft(deadline);
        pollfd out{fd, POLLOUT, 0};
        const int rc = left > 0 ? ::poll(&out, 1, left) : 0;
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0) {
            NoteLineError(WentAway(errno), false);
            return done;
        }
        if (rc == 0) {
            NoteStall(done, n);
            return done;
        }
        if ((out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            NoteLineError("went away (hang-up)", true);
            return done;
        }
    }
    return WaitSent(n, deadline);
}

int SerialPort::WaitSent(int n, std::chrono::steady_clock::time_point deadline) {
    const int fd = m_hComm.Get();
    for (;;) {
        int queued = 0;
        if (::ioctl(fd, TIOCOUTQ, &queued) != 0) {
            NoteLineError(WentAway(errno), IsGone(errno));
            return 0;
        }
        if (queued <= 0)
            return n;
        const int sent = std::max(0, n - queued);
        const int left = MsLeft(deadline);
        if (left <= 0) {
            NoteStall(sent, n);
            return sent;
        }
        // Nothing signals an empty output queue: look again when the bytes still queued
        // should have left at the line rate (10 bits a byte). A hang-up wakes the poll.
        const long lineMs = 10'000L * queued / static_cast<long>(m_nBaud) + 1;
        pollfd line{fd, 0, 0};
        const int rc = ::poll(&line, 1, static_cast<int>(std::min<long>(left, lineMs)));
        if (rc > 0 && (line.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            NoteLineError("went away (hang-up)", true);
            return sent;
        }
    }
}

void SerialPort::NoteStall(int sent, int n) {
    NoteLineError("stalled: " + std::to_string(sent) + " of " + std::to_string(n) +
                      " bytes went out within the write deadline of " +
                      std::to_string(m_writeDeadline.count()) + " ms",
                  false);
}

int SerialPort::ReaderThread(SerialPort* port) {
    const int fd = port->m_hComm.Get();
    pollfd fds[2] = {{fd, POLLIN, 0}, {port->m_hWakeEvent.Get(), POLLIN, 0}};
    std::array<std::uint8_t, kRxBufferSize> chunk;
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            port->NoteLineError(WentAway(errno), true);
            return 1;
        }
        if (fds[1].revents != 0)
            return 0;
        const short events = fds[0].revents;
        if (events == 0)
            continue;
        if ((events & POLLNVAL) != 0) {
            port->NoteLineError("went away (descriptor closed)", true);
            return 1;
        }
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got > 0) {
            std::lock_guard lock(port->m_rxLock);
            port->m_nRxCount = AppendReceived(
                port->m_rxBuffer, port->m_nRxCount,
                std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(got)));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
            (events & (POLLHUP | POLLERR)) == 0)
            continue;
        // End of file, EIO, or a hang-up with nothing left to read: the line is gone.
        // The port keeps the device until Close; writes fail from now on.
        port->NoteLineError(got < 0 && errno != EAGAIN && errno != EWOULDBLOCK
                                ? WentAway(errno)
                                : "went away (hang-up)",
                            true);
        return 1;
    }
}
