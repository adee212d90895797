// The far end of a serial line for the port tests: a pseudo-terminal pair whose master
// side plays the unit and whose slave path stands in for COM1. The master stays open
// for the pair's whole life (closing it is how a test pulls the cable). Every wait is
// bounded by a deadline; none sleeps for a fixed time.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"
#include "support/Deadline.h"

inline constexpr std::chrono::milliseconds kDeadline{10000};

// Calls `done` until it returns true or `limit` has passed; between calls it waits a
// millisecond in poll(). Returns the last result of `done`.
template <typename Condition>
bool WaitUntil(Condition done, std::chrono::milliseconds limit = kDeadline) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        ::poll(nullptr, 0, 1);
    }
    return true;
}

class PtyUnit {
  public:
    PtyUnit() {
        int master = -1;
        int slave = -1;
        // The slave keeps the default cooked settings: Open must make the line raw.
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            return;
        m_master.Reset(master);
        m_slavePath = ::ttyname(slave);
        ::close(slave); // the port under test is the only opener of the slave
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    }

    bool Valid() const { return m_master.Valid() && !m_slavePath.empty(); }
    const std::string& SlavePath() const { return m_slavePath; }
    int Master() const { return m_master.Get(); }
    // Pulls the cable: the slave side sees a hang-up.
    void Disconnect() { m_master.Reset(); }

    // Sends every byte of `bytes` to the port; false if the line would not take them
    // before the deadline.
    bool Send(const std::vector<std::uint8_t>& bytes) {
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(Master(), bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            if (!WaitFor(POLLOUT, deadline))
                return false;
        }
        return true;
    }

    // Gathers what the port sent until `count` bytes have come or the deadline passed.
    std::vector<std::uint8_t> Receive(std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        std::vector<std::uint8_t> got;
        std::uint8_t chunk[4096];
        while (got.size() < count) {
            const ssize_t n = ::read(Master(), chunk, sizeof chunk);
            if (n > 0) {
                got.insert(got.end(), chunk, chunk + n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                break;
            if (!WaitFor(POLLIN, deadline))
                break;
        }
        return got;
    }

  private:
    bool WaitFor(short events, std::chrono::steady_clock::time_point deadline) {
        const int left = MsLeft(deadline);
        if (left <= 0)
            return false;
        pollfd p{Master(), events, 0};
        return ::poll(&p, 1, left) >= 0;
    }

    UniqueFd m_master;
    std::string m_slavePath;
};
