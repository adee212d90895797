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
#include <cstring>
#include <string>
#include <system_error>

#include "serial/PortDevices.h"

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
    Close();
}

int SerialPort::Open(int port, int baud, int parity, int byteSize, int stopBits) {
    if (m_bHeld)
        return 0;
    if (!InTable(port, g_portNames) || !InTable(baud, g_baudRates) ||
        !InTable(parity, g_parityCodes) || !InTable(byteSize, g_byteSizes) ||
        !InTable(stopBits, g_stopBitCodes))
        return 0;
    m_bHeld = true; // from here until Close, even when the device open fails
    if (!OpenDevice(port, baud, parity, byteSize, stopBits))
        return 0;
    {
        std::lock_guard lock(m_rxLock);
        m_nRxCount = 0;
    }
    m_hWakeEvent.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!m_hWakeEvent.Valid())
        return 0;
    try {
        m_hReaderThread = std::thread(&SerialPort::ReaderThread, this);
    } catch (const std::system_error&) {
        return 0;
    }
    m_bOpen = true;
    return 1;
}

bool SerialPort::OpenDevice(int port, int baud, int parity, int byteSize, int stopBits) {
    const std::string path = PortDevicePath(port);
    m_hComm.Reset(RetryEintr(
        [&] { return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK); }));
    const int fd = m_hComm.Get();
    if (fd < 0)
        return false;
    // The flock refuses a second opener even when it runs as root, which TIOCEXCL
    // does not; take it first so that a line someone else holds is left as it is.
    if (RetryEintr([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0)
        return false;
    if (::ioctl(fd, TIOCEXCL) != 0)
        return false;
    m_bExclusive = true;

    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return false;
    MakeRaw(tio);
    tcflag_t frame = 0;
    if (!FrameBits(g_byteSizes[byteSize], g_parityCodes[parity], g_stopBitCodes[stopBits], frame))
        return false;
    tio.c_cflag |= frame;
    const speed_t speed = SpeedOf(g_baudRates[baud]);
    if (::cfsetospeed(&tio, speed) != 0 || ::cfsetispeed(&tio, speed) != 0)
        return false;
    if (RetryEintr([&] { return ::tcsetattr(fd, TCSANOW, &tio); }) != 0)
        return false;
    // tcsetattr succeeds when any one change was taken; ask what the device did.
    termios got{};
    if (::tcgetattr(fd, &got) != 0 || !SettingsTaken(tio, got))
        return false;
    // Whatever waited was sent or received under the old settings.
    RetryEintr([&] { return ::tcflush(fd, TCIOFLUSH); });
    return true;
}

void SerialPort::Close() {
    if (m_hReaderThread.joinable()) {
        const std::uint64_t one = 1;
        RetryEintr([&] { return static_cast<int>(::write(m_hWakeEvent.Get(), &one, sizeof one)); });
        m_hReaderThread.join();
    }
    if (m_bExclusive) {
        // The flag stays on the terminal while anyone else keeps it open (the master
        // side of a pseudo-terminal does); clear it so the next Open gets in.
        ::ioctl(m_hComm.Get(), TIOCNXCL);
        m_bExclusive = false;
    }
    m_hComm.Reset();
    m_hWakeEvent.Reset();
    m_bOpen = false;
    m_bHeld = false;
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
    const int fd = m_hComm.Get();
    if (!m_bOpen || buf == nullptr || n <= 0)
        return n;
    int done = 0;
    while (done < n) {
        const ssize_t wrote = ::write(fd, buf + done, static_cast<std::size_t>(n - done));
        if (wrote > 0) {
            done += static_cast<int>(wrote);
            continue;
        }
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The output queue is full: wait for room, but not forever.
            pollfd out{fd, POLLOUT, 0};
            const int rc = ::poll(&out, 1, kWriteStallMs);
            if (rc < 0 && errno == EINTR)
                continue;
            if (rc <= 0 || (out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
                break;
            continue;
        }
        break; // the device is gone
    }
    if (done > 0)
        RetryEintr([&] { return ::tcdrain(fd); });
    return done;
}

int SerialPort::ReaderThread(SerialPort* port) {
    const int fd = port->m_hComm.Get();
    pollfd fds[2] = {{fd, POLLIN, 0}, {port->m_hWakeEvent.Get(), POLLIN, 0}};
    std::array<std::uint8_t, kRxBufferSize> chunk;
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        if (fds[1].revents != 0)
            return 0;
        const short events = fds[0].revents;
        if (events == 0)
            continue;
        if ((events & POLLNVAL) != 0)
            return 1;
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
        // Stay quiet; the port keeps the device until Close.
        return 1;
    }
}
