// Helpers for the simulator's tests: the host's end of the line, srec_info's ranges,
// and waiting for a line in the simulator's report file. Every wait here is poll()
// with a deadline; nothing sleeps.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"
#include "sim/UnitMemory.h"
#include "support/Bytes.h"
#include "support/Deadline.h"
#include "support/Files.h"

namespace simtest {

using Clock = std::chrono::steady_clock;

// The "Data:" ranges that srec_info prints, first and last address of each.
inline std::vector<UnitMemory::Range> SrecInfoRanges(const std::string& info) {
    std::vector<UnitMemory::Range> ranges;
    const std::regex range(R"(([0-9A-Fa-f]+) - ([0-9A-Fa-f]+))");
    for (std::sregex_iterator it(info.begin(), info.end(), range), end; it != end; ++it)
        ranges.push_back({static_cast<std::uint32_t>(std::stoul((*it)[1], nullptr, 16)),
                          static_cast<std::uint32_t>(std::stoul((*it)[2], nullptr, 16))});
    return ranges;
}

// The host's end of the line: the slave side opened raw at a given rate, as the
// host's serial port would.
class HostLine {
  public:
    explicit HostLine(const std::string& path, speed_t speed = B9600)
        : m_fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
        termios tio{};
        if (!m_fd.Valid() || ::tcgetattr(m_fd.Get(), &tio) != 0)
            throw std::runtime_error("cannot open " + path);
        ::cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
        ::tcsetattr(m_fd.Get(), TCSANOW, &tio);
        ::tcflush(m_fd.Get(), TCIOFLUSH);
    }
    int Fd() const { return m_fd.Get(); }

    void Write(const Bytes& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_fd.Get(), bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                throw std::runtime_error("write to the line failed");
            pollfd p{m_fd.Get(), POLLOUT, 0};
            ::poll(&p, 1, 1000);
        }
    }
    void Write(const std::string& s) const { Write(ToBytes(s)); }

    // Reads until `n` bytes came or `timeoutMs` passed; returns what came. With
    // `times`, records the arrival time of every byte.
    Bytes Read(std::size_t n, int timeoutMs, std::vector<Clock::time_point>* times = nullptr) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        Bytes got;
        while (got.size() < n) {
            pollfd p{m_fd.Get(), POLLIN, 0};
            if (::poll(&p, 1, MsLeft(deadline)) <= 0)
                break;
            std::uint8_t buf[1024];
            const ssize_t r = ::read(m_fd.Get(), buf, std::min(sizeof buf, n - got.size()));
            if (r < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (r <= 0) {
                m_hungUp = true;
                break;
            }
            got.insert(got.end(), buf, buf + r);
            if (times)
                times->insert(times->end(), static_cast<std::size_t>(r), Clock::now());
        }
        return got;
    }
    // True once a read has seen the far end go away (EIO or end of file).
    bool HungUp() const { return m_hungUp; }

  private:
    UniqueFd m_fd;
    bool m_hungUp = false;
};

// Waits until the file at `path` contains `text` (watching it with inotify), at
// most `timeoutMs`. Returns whether it did.
inline bool WaitForFileText(const std::string& path, const std::string& text, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!watch.Valid() || ::inotify_add_watch(watch.Get(), path.c_str(), IN_MODIFY) < 0)
        return false;
    for (;;) {
        if (ReadFile(path).find(text) != std::string::npos)
            return true;
        pollfd p{watch.Get(), POLLIN, 0};
        if (::poll(&p, 1, MsLeft(deadline)) <= 0)
            return false;
        alignas(inotify_event) char buf[4096];
        while (::read(watch.Get(), buf, sizeof buf) > 0) {
        }
    }
}

} // namespace simtest
