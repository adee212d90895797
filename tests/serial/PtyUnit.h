// The far end of a serial line for the port tests: a pseudo-terminal pair whose master
// side plays the unit and whose slave path stands in for COM1. The master stays open
// for the pair's whole life (closing it is how a test pulls the cable). Every wait is
// bounded by a deadline; none sleeps for a fixed time.
#pragma once

#include <pty.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"
#include "support/Deadline.h"
#include "support/FdLine.h"

class PtyUnit {
  public:
    PtyUnit() {
        int master = -1;
        int slave = -1;
        // The slave keeps the default cooked settings: Open must make the line raw.
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            return;
        m_line = FdLine(UniqueFd(master));
        m_slavePath = ::ttyname(slave);
        ::close(slave); // the port under test is the only opener of the slave
    }

    bool Valid() const { return m_line.Valid() && !m_slavePath.empty(); }
    const std::string& SlavePath() const { return m_slavePath; }
    int Master() const { return m_line.Fd(); }
    // Pulls the cable: the slave side sees a hang-up.
    void Disconnect() { m_line.Close(); }

    // Sends every byte of `bytes` to the port; false if the line would not take them
    // before the deadline.
    bool Send(const std::vector<std::uint8_t>& bytes) { return m_line.Write(bytes); }
    // Gathers what the port sent until `count` bytes have come or the deadline passed.
    std::vector<std::uint8_t> Receive(std::size_t count) { return m_line.Read(count); }

  private:
    FdLine m_line;
    std::string m_slavePath;
};
