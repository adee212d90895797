// The pacing of a flash run: the periods of the handshake's and the transfer's
// timers and the line rate of the data phase, and from them the time a flash of a
// given image takes. The dialogs arm their timers with these periods; `vennix-cli
// check` and the flash benchmark estimate a run with EstimateFlashTime.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr unsigned kHandshakePollMs = 1000; // the handshake's poll tick
inline constexpr unsigned kTransferSendMs = 700;   // send timer
inline constexpr unsigned kTransferPollMs = 700;   // poll timer
inline constexpr unsigned kTransferTimeoutMs = 5000;
inline constexpr int kDataPhaseBaud = 9600;
inline constexpr int kLineBitsPerByte = 10; // 8N1: start bit, 8 data bits, stop bit

// Seconds `bytes` take on a line at `baud`, 8N1.
double LineSeconds(std::int64_t bytes, int baud);

struct FlashTimeEstimate {
    double m_handshakeSeconds = 0; // from the entry command until the handshake closes
    double m_tickSeconds = 0;      // the transfer's send and poll ticks
    double m_lineSeconds = 0;      // what the host's writes add on a real line
    // A real unit on a real line.
    double Total() const { return m_handshakeSeconds + m_tickSeconds + m_lineSeconds; }
    // A pseudo-terminal, where a write returns at once (the simulated unit paces only
    // its own answers): the handshake and the ticks.
    double WithoutWrites() const { return m_handshakeSeconds + m_tickSeconds; }
};

// A good run of "Flash on normal" for an image whose packets carry `dataLengths`
// data bytes, with the unit answering "ACK" within the first second at
// `handshakeBaud` and echoing each packet at the line rate once it has it all.
FlashTimeEstimate EstimateFlashTime(const std::vector<std::int32_t>& dataLengths,
                                    int handshakeBaud);
