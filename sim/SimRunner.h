// Runs the simulated unit on its pseudo-terminal: feeds the host's bytes to
// LoaderSim, sends the unit's answers and echoes paced at the line rate, and stops at
// the end packet, the time-out, a dropped line or a stop request. The main function
// of vennix-unit-sim calls RunSimulator; tests may drive SimRunner or RunSimulator
// in-process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <ostream>
#include <string>

#include "platform/UniqueFd.h"
#include "sim/LoaderSim.h"
#include "sim/PtyLine.h"
#include "sim/SimOptions.h"
#include "sim/SimReport.h"

class SimRunner {
  public:
    SimRunner(const SimOptions& options, PtyLine& line, LoaderSim& sim, SimReport& report);
    SimRunner(const SimRunner&) = delete;
    SimRunner& operator=(const SimRunner&) = delete;

    // Serves the line until the end packet (EndPacket), the time-out (TimedOut), a
    // dropped line (LineDropped, the pty is then closed), `stopFd` becoming readable
    // (Signal; -1 for none) or an I/O failure (Failure, reported). Output still
    // queued when it returns is not sent.
    SimExit Run(int stopFd);

    // Seconds since the runner was made.
    double Now() const;

  private:
    std::int64_t NowNs() const;
    // Writes every queued byte that is due by `now`; arms the timer for the next one.
    // False after a write error (reported).
    bool Pump(std::int64_t now);
    std::int64_t ByteDeadline(std::size_t k) const;
    std::size_t DueCount(std::int64_t now) const;
    void ArmTimer(std::int64_t at);
    // False after a read error (reported).
    bool ReadLine();
    void ReportHostActivity();
    // True when a requested drop may happen now: at once for --drop-line; for
    // --drop-line-after-echo once the echo has been sent and the host has read it.
    bool DropDue();

    const SimOptions& m_options;
    PtyLine& m_line;
    LoaderSim& m_sim;
    SimReport& m_report;
    UniqueFd m_timer;
    std::int64_t m_start = 0;
    std::int64_t m_armedAt = -1;

    // Output: the transmission being sent and those waiting behind it. Byte k of the
    // current one is due at m_curStart + (k + 1) byte times, from absolute times, so
    // late wake-ups never add up to drift.
    std::deque<Transmission> m_queue;
    std::vector<std::uint8_t> m_cur;
    bool m_curActive = false;
    std::size_t m_curSent = 0;
    std::int64_t m_curStart = 0;
    std::int64_t m_lineFree = 0; // when the last byte sent has left the line
    bool m_blocked = false;      // the pty took less than offered; wait for POLLOUT
    bool m_watchReads = false;   // the host's reads are counted (--drop-line-after-echo)
    int m_readsAtDrop = -1;      // the host's reads counted when the drop was requested
};

// The whole simulator: makes the line, prints the slave's path and a line end on
// `pathOut` (flushed), serves the line until it stops, then writes the summary and the
// memory file. The report goes to options.reportPath, or to stderr. `describeStop`
// names what made `stopFd` readable (e.g. "SIGTERM"). Returns the exit status; a
// failure to make the line or write an output gives SimExit::Failure and a message on
// stderr or in the report.
SimExit RunSimulator(const SimOptions& options, std::ostream& pathOut, int stopFd,
                     const std::function<std::string()>& describeStop);
