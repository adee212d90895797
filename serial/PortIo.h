// The serial port as the flash logic sees it. The handshake and the transfer use
// only PortIo; the view also opens and closes the port. SerialPort implements both
// over termios; logic tests put a scripted unit behind them.
#pragma once

#include <cstdint>

class PortIo {
  public:
    virtual ~PortIo() = default;
    // Drops every received byte not yet read.
    virtual void ResetReceive() = 0;
    // Takes at most `max` bytes from the front of the receive buffer; never waits.
    // Returns the number taken (0 when nothing is waiting; `dst` is then untouched).
    virtual int Read(std::uint8_t* dst, int max) = 0;
    // Sends `n` bytes; returns `n` when every byte went out, fewer on failure.
    virtual int Write(const std::uint8_t* buf, int n) = 0;
};

class PortDevice : public PortIo {
  public:
    // Opens with indices into the settings tables; 1 on success, 0 on any failure.
    virtual int Open(int port, int baud, int parity, int byteSize, int stopBits) = 0;
    // Stops the reader and releases the device; safe in any state.
    virtual void Close() = 0;
};
