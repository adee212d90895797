// One end of a byte line in the tests that run over pseudo-terminals: the master side
// playing the unit in the port tests, or the slave side opened as the host's port
// against the simulated unit. The descriptor is non-blocking; every write and read
// waits in poll() on it with what is left of one deadline, so a line that stalls
// fails the test instead of hanging it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/UniqueFd.h"
#include "support/Bytes.h"
#include "support/Deadline.h"

class FdLine {
  public:
    using Clock = std::chrono::steady_clock;

    FdLine() = default;
    // Takes `fd` over and makes it non-blocking.
    explicit FdLine(UniqueFd fd) : m_fd(std::move(fd)) {
        if (m_fd.Valid())
            ::fcntl(m_fd.Get(), F_SETFL, ::fcntl(m_fd.Get(), F_GETFL) | O_NONBLOCK);
    }

    bool Valid() const { return m_fd.Valid(); }
    int Fd() const { return m_fd.Get(); }
    // Closes the descriptor: the far end sees the line go away.
    void Close() { m_fd.Reset(); }

    // Writes every byte of `bytes`; false when the line fails or does not take them
    // within `limit`.
    bool Write(const Bytes& bytes, std::chrono::milliseconds limit = kWaitLimit) {
        const auto deadline = Clock::now() + limit;
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_fd.Get(), bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            if (!Ready(POLLOUT, deadline))
                return false;
        }
        return true;
    }
    bool Write(std::string_view text, std::chrono::milliseconds limit = kWaitLimit) {
        return Write(ToBytes(text), limit);
    }

    // Reads until `n` bytes have come or `limit` has passed, never more than `n`;
    // returns what came. With `times`, records the arrival time of every byte.
    Bytes Read(std::size_t n, std::chrono::milliseconds limit = kWaitLimit,
               std::vector<Clock::time_point>* times = nullptr) {
        const auto deadline = Clock::now() + limit;
        Bytes got;
        while (got.size() < n) {
            std::uint8_t buf[1024];
            const ssize_t r = ::read(m_fd.Get(), buf, std::min(sizeof buf, n - got.size()));
            if (r > 0) {
                got.insert(got.end(), buf, buf + r);
                if (times)
                    times->insert(times->end(), static_cast<std::size_t>(r), Clock::now());
                continue;
            }
            if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                m_hungUp = true; // end of file, or EIO once the far end has gone
                break;
            }
            if (!Ready(POLLIN, deadline))
                break;
        }
        return got;
    }
    // True once a read has seen the far end go away.
    bool HungUp() const { return m_hungUp; }

  private:
    // Waits for `events` (or a hang-up) until `deadline`; false once it has passed.
    bool Ready(short events, Clock::time_point deadline) const {
        const int left = MsLeft(deadline);
        if (left <= 0)
            return false;
        pollfd p{m_fd.Get(), events, 0};
        const int rc = ::poll(&p, 1, left);
        return rc > 0 || (rc < 0 && errno == EINTR);
    }

    UniqueFd m_fd;
    bool m_hungUp = false;
};
