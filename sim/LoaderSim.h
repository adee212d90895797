// The unit's loader as a machine that takes the host's bytes and says what the unit
// sends back. It reads no clock and touches no file descriptor: SimRunner feeds it
// from the pseudo-terminal and paces its output; tests feed it directly.
//
// Outside its loader the unit looks only for the entry command "KX64\r". Once in the
// loader it reads packets by their header, checks the vector page packet that opens
// each data phase, stores every packet in UnitMemory, echoes the data bytes, and
// stops at the end packet. The fault switches of SimOptions act here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "sim/SimOptions.h"
#include "sim/SimReport.h"
#include "sim/UnitMemory.h"

// Bytes the unit sends, after `pauseMs` of quiet on the line.
struct Transmission {
    std::vector<std::uint8_t> bytes;
    int pauseMs = 0;
    bool operator==(const Transmission&) const = default;
};

class LoaderSim {
  public:
    static constexpr std::size_t kJunkSize = 32;     // --junk-after-vector
    static constexpr std::uint8_t kExtraByte = 0xEE; // --extra-echo

    LoaderSim(const SimOptions& options, SimReport& report);

    // Takes bytes the host sent, in any pieces. `now` (seconds since start) only
    // stamps the report. Bytes after the end packet or a dropped line are ignored.
    void Receive(const std::uint8_t* data, std::size_t n, double now);
    // The rate the host has set on the line (0: unknown); shown in the report only.
    void SetLineBaud(long baud) { m_lineBaud = baud; }

    // What the unit is to send since the last call, in order.
    std::vector<Transmission> TakeTransmissions();

    bool EndReceived() const { return m_stage == Stage::Ended; }
    // True once --drop-line or --drop-line-after-echo has struck: the caller must take
    // the unit off the line, after what it was told to send has been read.
    bool LineDropRequested() const { return m_stage == Stage::Dropped; }

    // Reports what is left half-received, then the summary and the memory's ranges.
    // Call once, when the simulator stops.
    void Finish(double now);

    const UnitMemory& Memory() const { return m_memory; }
    int Handshakes() const { return m_handshakes; }
    int ImagePackets() const { return m_imagePackets; }
    int Retransmissions() const { return m_retransmissions; }

  private:
    enum class Stage { AwaitingEntry, Loader, Ended, Dropped };
    enum class Match { Full, Partial, No };
    enum class EchoKind { Intact, Corrupted, Withheld, None };

    std::size_t StepOutside(std::size_t pos, double now);
    std::size_t StepLoader(std::size_t pos, double now);
    Match MatchEntry(std::size_t pos) const;
    void OnEntryCommand(double now);
    void OnEndPacket(double now);
    void OnPacket(const std::uint8_t* p, double now);
    void OnVectorPage(const std::uint8_t* p, double now);
    void OnImagePacket(const std::uint8_t* p, double now);
    // Reports a bad packet length or data length; true when the data may be used.
    bool CheckHeader(const std::uint8_t* p, const std::string& what, double now);
    void Store(const std::uint8_t* p, const std::string& what, double now);
    void Send(std::vector<std::uint8_t> bytes, int pauseMs = 0);
    void FlushSkipped(double now);

    const SimOptions m_options;
    SimReport& m_report;
    UnitMemory m_memory;
    Stage m_stage = Stage::AwaitingEntry;
    long m_lineBaud = 0;

    std::vector<std::uint8_t> m_in;      // received, not yet understood
    std::vector<std::uint8_t> m_skipped; // noise or garbage not yet reported
    std::size_t m_skippedCount = 0;
    std::size_t m_ignoredAfterEnd = 0;
    std::vector<Transmission> m_out;

    bool m_expectVector = false; // the next packet opens a data phase
    int m_packetNo = 0;          // image packets of this data phase
    std::vector<std::uint8_t> m_lastPacket;
    EchoKind m_lastEcho = EchoKind::None;
    int m_resends = 0; // retransmissions of the current packet
    std::set<int> m_corruptedOnce;

    int m_handshakes = 0;
    int m_vectorPages = 0;
    int m_imagePackets = 0;
    int m_retransmissions = 0;
};
