// SerialPort: the system's one link to the unit, an RS-232 port over termios. A reader
// thread moves every received byte into a 1024-byte receive buffer, which the handshake
// and the transfer poll with Read from their timers; Write returns once the bytes have
// gone out or its deadline has passed. The view owns one as m_port and opens and closes
// it around each flash command, keeping its claim on the device across the re-open.
// OpenError and LineError tell the user what went wrong with the device. The reader is
// the only thread the system starts besides the user's.
#pragma once

#include <termios.h>

#include <array>
#include <atomic>
#include <chrono>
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
    // A write gives up when its bytes have not all gone out this long after it began:
    // 519 bytes take 4.3 s at 1200 baud.
    static constexpr std::chrono::milliseconds kWriteDeadline{10000};

    // Keeps the port's claim on its device for its life (see KeepClaim).
    class Claim {
      public:
        explicit Claim(SerialPort& port) : m_port(port) { m_port.KeepClaim(true); }
        ~Claim() { m_port.KeepClaim(false); }
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;

      private:
        SerialPort& m_port;
    };

    SerialPort() = default;
    // Closes the port if it is open and gives up any claim: the reader never outlives
    // the object.
    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens g_portNames[port] as a raw line with the given table indices and starts the
    // reader. Returns 1, or 0 on any failure (shows nothing; OpenError says why): an
    // index outside its table (nothing changes), a missing or busy device, settings
    // the device does not take. Once the device open has been tried the object holds
    // it until Close, and Open returns 0 without trying again; so does Open on an open
    // port, which changes nothing. The device's own line settings are saved for Close.
    int Open(int port, int baud, int parity, int byteSize, int stopBits) override;
    // Stops and joins the reader, puts back the line settings Open found, then releases
    // the device (unless a claim keeps it). Safe in any state and twice; the receive
    // buffer is kept until the next Open.
    void Close() override;
    // Empties the receive buffer.
    void ResetReceive() override;
    // Takes at most `max` bytes from the front of the receive buffer into `dst`, oldest
    // first; never waits. Returns the number taken; 0 leaves `dst` untouched.
    int Read(std::uint8_t* dst, int max) override;
    // Sends `n` bytes and waits until they have left the device, within one deadline
    // for the whole write (SetWriteDeadline). Returns `n` when every byte went out,
    // otherwise the bytes that did (below `n`): the port is not open, the device has
    // gone away, or the deadline passed; LineError then says which. Holds the receive
    // lock throughout.
    int Write(const std::uint8_t* buf, int n) override;

    // Why the last Open failed, in one line naming the device (see PortDiagnosis.h);
    // empty after a successful Open.
    std::string OpenError() const;
    // Empty while the line is fine; once the reader or a write has seen the device go
    // away, or a write's deadline passed, one line naming the device and the reason.
    // Cleared by the next successful Open.
    std::string LineError() const;

    // While `keep` holds, Close keeps the device claimed, locked and exclusive, and
    // the next Open of the same device re-opens it through that claim, so no other
    // program can take it in between. KeepClaim(false) gives the claim up; a port that
    // is open at that moment stays open and releases the device at its Close.
    void KeepClaim(bool keep);
    // The write deadline; tests shorten it.
    void SetWriteDeadline(std::chrono::milliseconds deadline) { m_writeDeadline = deadline; }

  private:
    friend struct SerialPortProbe; // tests look at the receive buffer and the device

    // The reader: sleeps in poll() on the device and the wake event, appends what
    // arrives, in chunks of at most kRxBufferSize. Returns 0 when Close woke it, 1 when
    // the device went away (the port then receives nothing until it is re-opened).
    static int ReaderThread(SerialPort* port);
    // The device part of Open once the indices are known to be valid; on failure it
    // leaves the reason for OpenError.
    bool OpenDevice(int port, int baud, int parity, int byteSize, int stopBits);
    // Opens `path`, or re-opens it through the claim; locks it and makes it exclusive.
    bool AcquireDevice(const std::string& path);
    // Waits, within `deadline`, for the output queue to empty; returns the bytes of the
    // `n` written that have left.
    int WaitSent(int n, std::chrono::steady_clock::time_point deadline);
    // Records the first line failure for LineError; `gone` also makes later writes
    // fail at once.
    void NoteLineError(const std::string& reason, bool gone);
    void NoteStall(int sent, int n);
    // Record why Open failed: an errno of the device itself (`what` empty: PortDiagnosis
    // explains it), an errno with what we were doing, or a text. Return false.
    bool FailOpen(int err, const std::string& what = {});
    bool FailOpen(const std::string& text);
    void ReleaseClaim();

    int m_nRxCount = 0;  // valid bytes at the front of m_rxBuffer, 0..kRxBufferSize
    std::mutex m_rxLock; // guards m_nRxCount and m_rxBuffer; held for every Write
    std::thread m_hReaderThread;
    std::array<std::uint8_t, kRxBufferSize> m_rxBuffer{};
    UniqueFd m_hComm;             // the open device, non-blocking
    UniqueFd m_hWakeEvent;        // eventfd through which Close wakes the reader
    bool m_bHeld = false;         // a device open was tried and Close has not run since
    bool m_bOpen = false;         // Open returned 1 and Close has not run since
    bool m_bLocked = false;       // m_hComm holds the device's flock
    bool m_bExclusive = false;    // we set TIOCEXCL and clear it before releasing
    bool m_bSavedTermios = false; // m_savedTermios holds what Open found on the line
    termios m_savedTermios{};
    std::uint32_t m_nBaud = 0; // the line rate of the open port
    std::string m_strDevice;   // the device path of the last Open

    bool m_bKeepClaim = false;
    UniqueFd m_hClaim;          // the claimed device while Close keeps it; only with m_bKeepClaim
    std::string m_strClaimPath; // the path m_hClaim was opened as

    std::chrono::milliseconds m_writeDeadline = kWriteDeadline;
    // The reason of the last failed Open: an errno for PortDiagnosis, or a text.
    int m_nOpenErrno = 0;
    std::string m_strOpenError;

    mutable std::mutex m_lineLock; // guards m_strLineError, written by the reader too
    std::string m_strLineError;
    std::atomic<bool> m_bGone{false}; // the device went away; writes fail at once
};
