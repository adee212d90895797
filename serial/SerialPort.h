// SerialPort: the system's one link to the unit, an RS-232 port over termios. A reader
// thread moves every received byte into a 1024-byte receive buffer, which the handshake
// and the transfer poll with Read from their timers; Write returns once the bytes have
// gone out. The view owns one as m_port and opens and closes it around each flash
// command. The reader is the only thread the system starts besides the user's.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "platform/UniqueFd.h"
#include "serial/PortIo.h"

// Codes of the parity and stop-bit tables.
inline constexpr std::uint8_t NOPARITY = 0;
inline constexpr std::uint8_t ODDPARITY = 1;
inline constexpr std::uint8_t EVENPARITY = 2;
inline constexpr std::uint8_t ONESTOPBIT = 0;
inline constexpr std::uint8_t ONE5STOPBITS = 1;
inline constexpr std::uint8_t TWOSTOPBITS = 2;

// The settings tables; every Open argument is an index into one of them. The port
// names lead to devices through PortDevicePath (serial/PortDevices.h).
inline constexpr std::array<const char*, 4> g_portNames{"COM1", "COM2", "COM3", "COM4"};
inline constexpr std::array<std::uint32_t, 8> g_baudRates{110,  300,  600,  1200,
                                                          2400, 4800, 9600, 19200};
inline constexpr std::array<std::uint8_t, 3> g_parityCodes{NOPARITY, ODDPARITY, EVENPARITY};
inline constexpr std::array<std::uint8_t, 2> g_byteSizes{7, 8};
inline constexpr std::array<std::uint8_t, 3> g_stopBitCodes{ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS};

inline constexpr int kRxBufferSize = 1024;

// The receive buffer's append rule: puts `chunk` (at most kRxBufferSize bytes) behind
// the `count` bytes held in `buffer`. A chunk that would take the buffer past
// kRxBufferSize empties it first; the bytes lost are not reported. Returns the new count.
int AppendReceived(std::span<std::uint8_t, kRxBufferSize> buffer, int count,
                   std::span<const std::uint8_t> chunk);

class SerialPort : public PortDevice {
  public:
    SerialPort() = default;
    // Closes the port if it is open: the reader never outlives the object.
    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens g_portNames[port] as a raw line with the given table indices and starts the
    // reader. Returns 1, or 0 on any failure (shows nothing; the caller tells the user):
    // an index outside its table (nothing changes), a missing or busy device, settings
    // the device does not take. Once the device open has been tried the object holds
    // it until Close, and Open returns 0 without trying again; so does Open on an open
    // port, which changes nothing.
    int Open(int port, int baud, int parity, int byteSize, int stopBits) override;
    // Stops and joins the reader, then releases the device. Safe in any state and
    // twice; the receive buffer is kept until the next Open.
    void Close() override;
    // Empties the receive buffer.
    void ResetReceive() override;
    // Takes at most `max` bytes from the front of the receive buffer into `dst`, oldest
    // first; never waits. Returns the number taken; 0 leaves `dst` untouched.
    int Read(std::uint8_t* dst, int max) override;
    // Sends `n` bytes and waits until they have left the device (gives up only when the
    // device is gone or takes nothing for kWriteStallMs). Holds the receive lock
    // throughout. Returns `n` when every byte went out, fewer on failure.
    int Write(const std::uint8_t* buf, int n) override;
    // Empty while the line is fine, else a one-line reason naming the device.
    std::string LineError() const { return {}; } // stand-in until the serial rework lands
    // The reason the last Open failed; empty after a good one.
    std::string OpenError() const { return {}; } // stand-in until the serial rework lands

    // A write waits this long for a device that takes no bytes before giving up.
    static constexpr int kWriteStallMs = 5000;

  private:
    friend struct SerialPortProbe; // tests look at the receive buffer and the device

    // The reader: sleeps in poll() on the device and the wake event, appends what
    // arrives, in chunks of at most kRxBufferSize. Returns 0 when Close woke it, 1 when
    // the device went away (the port then receives nothing until it is re-opened).
    static int ReaderThread(SerialPort* port);
    // The device part of Open once the indices are known to be valid.
    bool OpenDevice(int port, int baud, int parity, int byteSize, int stopBits);

    int m_nRxCount = 0;  // valid bytes at the front of m_rxBuffer, 0..kRxBufferSize
    std::mutex m_rxLock; // guards m_nRxCount and m_rxBuffer; held for every Write
    std::thread m_hReaderThread;
    std::array<std::uint8_t, kRxBufferSize> m_rxBuffer{};
    UniqueFd m_hComm;          // the open device, non-blocking
    UniqueFd m_hWakeEvent;     // eventfd through which Close wakes the reader
    bool m_bHeld = false;      // a device open was tried and Close has not run since
    bool m_bOpen = false;      // Open returned 1 and Close has not run since
    bool m_bExclusive = false; // we set TIOCEXCL and clear it before closing
};
