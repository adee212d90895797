/*
 * Drives the view's flash commands against a simulated unit on a virtual clock and checks the port
 * traffic and the log of each transfer. The fuzz input chooses every answer, delay, failed open
 * and user press. CheckProtocolInput installs a TracingHost and a ScriptedPrompter, puts a Unit
 * behind the view's port, and runs one to four commands, each with a chosen tmp.bin written first.
 * Unit records every write and read in the shared Checker. TracingHost resets that record when a
 * modal dialog starts, checks the transfer's writes and log when it returns, and checks the run so
 * far when the completion message shows. The first broken property is kept and returned.
 */
#include "fuzz/ProtocolCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include "flash/Packets.h"
#include "flash/TransferDlg.h"
#include "flash/VennixView.h"
#include "platform/HeadlessHost.h"
#include "platform/MessageBox.h"
#include "platform/Resource.h"
#include "platform/ScriptedPrompter.h"

namespace {
using Bytes = std::vector<std::uint8_t>;

// The message on which TracingHost::CheckCompleted checks the transfer so far.
constexpr const char* kCompleted = "Transmittance completed!";

// The input, read from the front. Once it is used up every question gets the
// answer given as `otherwise`: the run then goes on as a well-behaved unit would.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : m_p(data), m_end(data + size) {}
    // Byte and Below each use up one input byte; Below(n) gives 0..n-1 by remainder.
    int Byte(int otherwise) { return m_p < m_end ? *m_p++ : otherwise; }
    int Below(int n, int otherwise) { return m_p < m_end ? *m_p++ % n : otherwise; }
    // Delays that sit on and beside the protocol's own times.
    std::int64_t Delay(std::int64_t otherwise) {
        static constexpr std::int64_t kDelays[16] = {
            0, 1, 50, 100, 350, 699, 700, 701, 1000, 1400, 2100, 4999, 5000, 5001, 6000, 21000};
        // One input byte picks a table entry by its remainder mod 16, so every delay can be
        // reached.
        return m_p < m_end ? kDelays[*m_p++ % 16] : otherwise;
    }
    Bytes Take(std::size_t n) {
        // Near the end of the input this takes fewer than n bytes, possibly none, so answers built
        // from it come out shorter.
        n = std::min<std::size_t>(n, static_cast<std::size_t>(m_end - m_p));
        Bytes b(m_p, m_p + n);
        m_p += n;
        return b;
    }

  private:
    const std::uint8_t* m_p;
    const std::uint8_t* m_end;
};

// Seven header bytes (n+7, a 24-bit address and n, all big-endian), then n data bytes that depend
// on seed and position. Example: Packet(0x8000, 64, 1) starts 00 47 00 80 00 00 40, then 31, 38,
// 45 and so on.
Bytes Packet(std::uint32_t address, int n, int seed) {
    Bytes p{static_cast<std::uint8_t>((n + 7) >> 8),
            static_cast<std::uint8_t>(n + 7),
            static_cast<std::uint8_t>(address >> 16),
            static_cast<std::uint8_t>(address >> 8),
            static_cast<std::uint8_t>(address),
            static_cast<std::uint8_t>(n >> 8),
            static_cast<std::uint8_t>(n)};
    for (int i = 0; i < n; ++i)
        p.push_back(static_cast<std::uint8_t>(seed * 31 + i * 7));
    return p;
}

// The images a command may find in tmp.bin.
Bytes MakeImage(int kind) {
    Bytes image;
    auto add = [&image](const Bytes& p) { image.insert(image.end(), p.begin(), p.end()); };
    // Kind 3 (no packets) and kind 4 (malformed) are images for which CheckTransfer expects no
    // writes; kinds 1 and 5 include zero-length packets.
    switch (kind) {
    case 0:
        add(Packet(0x8000, 64, 1));
        break;
    case 1:
        add(Packet(0x8000, 64, 1));
        add(Packet(0x8040, 512, 2));
        add(Packet(0x8240, 0, 3));
        break;
    case 2:
        for (int i = 0; i < 6; ++i)
            add(Packet(0x9000 + 64 * i, 64, i));
        break;
    case 3: // empty: nothing is sent
        break;
    case 4: { // the second packet announces more than the image holds
        add(Packet(0x8000, 64, 1));
        Bytes cut = Packet(0x8040, 64, 2);
        // The cut keeps 20 bytes, so the header announces 71 while only 13 data bytes follow.
        cut.resize(20);
        add(cut);
        break;
    }
    case 5:
        add(Packet(0x8000, 0, 1));
        break;
    case 6:
        // Two packets at 0xFF00 on different pages, the page 1 packet first.
        add(Packet(0x01FF00, 256, 5));
        add(Packet(0x00FF00, 256, 6));
        break;
    default: // more than 65533 bytes: the progress bar is scaled
        // 130 packets of 519 bytes make 67470 bytes.
        for (int i = 0; i < 130; ++i)
            add(Packet(0x010000 + 512 * static_cast<std::uint32_t>(i), 512, i));
        break;
    }
    return image;
}

// The packets of an image laid end to end, or false when it is not well formed.
bool SplitPackets(const Bytes& image, std::vector<Bytes>& packets) {
    // Appends to `packets` without clearing it; an empty image counts as well formed with no
    // packets.
    std::size_t at = 0;
    while (at < image.size()) {
        if (image.size() - at < 7)
            return false;
        const std::size_t n = image[at + 5] * 256u + image[at + 6];
        // A packet needs at most 512 data bytes, a length field equal to its data length plus
        // seven, and all its bytes present; kind 4 fails here.
        if (n > 512 || image[at] * 256u + image[at + 1] != n + 7 || image.size() - at < n + 7)
            return false;
        packets.emplace_back(image.begin() + static_cast<std::ptrdiff_t>(at),
                             image.begin() + static_cast<std::ptrdiff_t>(at + n + 7));
        at += n + 7;
    }
    return true;
}

// The bytes of a receive log: hex pairs, the labels "<xxxxx>" left out.
Bytes LoggedBytes(const std::string& text) {
    Bytes bytes;
    std::istringstream in(text);
    std::string token;
    // Tokens are split at whitespace and read as base 16; a token starting with '<' is a label and
    // is skipped.
    while (in >> token)
        if (token.front() != '<')
            bytes.push_back(static_cast<std::uint8_t>(std::stoi(token, nullptr, 16)));
    return bytes;
}

// What the runs did, and the first property that did not hold.
struct Checker {
    // Only the first failure is kept, so the reported problem is the earliest one.
    void Fail(const std::string& what) {
        if (problem.empty())
            problem = what;
    }

    std::string problem;
    // running points at the dialog inside RunModal and is null between runs, so the checks for
    // "after the run ended" apply only while a run is active.
    CDialog* running = nullptr;
    bool ended = false; // the running dialog has ended; its run has not returned yet
    bool inTransfer = false;
    Bytes image; // what tmp.bin holds
    // writes and readsAfter are parallel, one entry per Write call, and are filled only during a
    // transfer.
    std::vector<Bytes> writes;
    std::vector<Bytes> readsAfter; // bytes read after each write, until the next
    // Every byte read during a transfer, in order, for comparison with the log.
    Bytes read;
};

// The log of the transfers that do not go through the view: in memory, counted.
class MemoryLog : public LogFile {
  public:
    MemoryLog(std::string& text, int& closes, Checker& checker)
        : m_text(text), m_closes(closes), m_checker(checker) {}
    bool Write(std::string_view text) override {
        // A write after Close is a failure, though the text is still kept.
        if (m_closes > 0)
            m_checker.Fail("the log was written after it was closed");
        m_text += text;
        return true;
    }
    bool Close() override {
        ++m_closes;
        return true;
    }

  private:
    std::string& m_text;
    int& m_closes;
    Checker& m_checker;
};

class FuzzTransferDlg : public CTransferDlg {
  public:
    explicit FuzzTransferDlg(Checker& checker) : m_checker(checker) {}
    std::string m_logText;
    int m_logCloses = 0;
    bool m_logOpened = false;

  protected:
    // Each new log starts empty with no closes; m_logOpened tells CheckTransfer that this run made
    // a log.
    std::unique_ptr<LogFile> CreateLog() override {
        m_logText.clear();
        m_logCloses = 0;
        m_logOpened = true;
        return std::make_unique<MemoryLog>(m_logText, m_logCloses, m_checker);
    }

  private:
    Checker& m_checker;
};

class TracingHost : public HeadlessHost {
  public:
    TracingHost(Clock& clock, Checker& checker, CVennixView& view)
        : HeadlessHost(clock), m_checker(checker), m_view(view) {}

    // Each modal run starts with empty records, so the checks see only this dialog's traffic.
    void RunModal(CDialog& dlg) override {
        Checker& c = m_checker;
        c.running = &dlg;
        c.ended = false;
        c.inTransfer = dynamic_cast<CTransferDlg*>(&dlg) != nullptr;
        c.writes.clear();
        c.readsAfter.clear();
        c.read.clear();
        if (auto* own = dynamic_cast<FuzzTransferDlg*>(&dlg))
            own->m_logOpened = false;
        // Recv.txt is removed so that CheckTransfer cannot take a log left by an earlier transfer
        // for this one's.
        if (c.inTransfer)
            ::unlink("Recv.txt");
        HeadlessHost::RunModal(dlg);
        // The transfer is checked only after the base host has run the dialog to its end.
        if (c.inTransfer)
            CheckTransfer(dlg);
        c.running = nullptr;
        c.inTransfer = false;
    }

    void DialogEnded(CDialog& dlg) override {
        // Only the dialog inside RunModal sets ended; another dialog ending leaves it unset.
        if (&dlg == m_checker.running)
            m_checker.ended = true;
        HeadlessHost::DialogEnded(dlg);
    }

    // "Transmittance completed!" is on the screen.
    void CheckCompleted() {
        Checker& c = m_checker;
        std::vector<Bytes> packets;
        // The message is valid only inside a transfer of a well-formed image that has written
        // something.
        if (!c.inTransfer || !SplitPackets(c.image, packets) || c.writes.empty())
            return c.Fail("\"Transmittance completed!\" outside a transfer that sent anything");
        const Bytes end(EndPacket.begin(), EndPacket.end());
        // The end packet must already be the last write, and written whole.
        if (c.writes.back() != end)
            return c.Fail("\"Transmittance completed!\" before the end packet was written whole");
        // The last write of each packet was followed by its echo, byte for byte.
        for (const Bytes& p : packets) {
            const auto last = std::find(c.writes.rbegin(), c.writes.rend(), p);
            if (last == c.writes.rend())
                return c.Fail("\"Transmittance completed!\" with a packet never sent");
            // Turns the reverse iterator into a forward index: with five writes and the packet
            // found last at the fourth, rend - last is 4, so at is 3.
            const std::size_t at = static_cast<std::size_t>(c.writes.rend() - last) - 1;
            // The bytes read between that write and the next must equal the packet without its
            // seven header bytes.
            if (c.readsAfter[at] != Bytes(p.begin() + 7, p.end()))
                return c.Fail("\"Transmittance completed!\" after an echo that did not match");
        }
    }

  private:
    void CheckTransfer(CDialog& dlg) {
        Checker& c = m_checker;
        // The view's image buffer must be empty once the transfer returns.
        if (m_view.m_pImage)
            c.Fail("the image was not released at the end of the transfer");
        std::vector<Bytes> packets;
        // With no packets or a malformed image, nothing may reach the port.
        if (!SplitPackets(c.image, packets) || packets.empty()) {
            if (!c.writes.empty())
                c.Fail("a transfer of an empty or malformed image wrote to the port");
            return;
        }
        const Bytes vector(VectorPagePacket.begin(), VectorPagePacket.end());
        const Bytes end(EndPacket.begin(), EndPacket.end());
        // current is the index of the last packet sent. A write may repeat it (a retransmission),
        // move on to the next packet, or be the end packet once every packet is sent. Example with
        // packets A and B: vector, A, A, B, end passes with one retransmission, while vector, B
        // fails.
        int current = -1, retransmissions = 0;
        for (std::size_t i = 0; i < c.writes.size(); ++i) {
            const Bytes& w = c.writes[i];
            if (i == 0) {
                // The vector page packet is accepted only as the first write.
                if (w != vector)
                    c.Fail("a transfer that did not begin with the vector page packet");
            } else if (w == end) {
                if (i + 1 != c.writes.size() || current + 1 != static_cast<int>(packets.size()))
                    c.Fail("the end packet before the last packet or not last");
            } else if (current >= 0 && w == packets[static_cast<std::size_t>(current)]) {
                ++retransmissions;
            } else if (current + 1 < static_cast<int>(packets.size()) &&
                       w == packets[static_cast<std::size_t>(current + 1)]) {
                ++current;
            } else {
                c.Fail(
                    "a write that is neither the next packet of the image nor the last one again");
            }
        }
        // Retransmissions are counted over the whole transfer, not per packet.
        if (retransmissions > 3)
            c.Fail("more than 3 retransmissions in a transfer");
        std::string log;
        bool logged = false;
        // The own dialog logs in memory and must close its log exactly once; the view's dialog
        // writes Recv.txt, which RunModal removed before the run.
        if (auto* own = dynamic_cast<FuzzTransferDlg*>(&dlg)) {
            logged = own->m_logOpened;
            log = own->m_logText;
            if (logged && own->m_logCloses != 1)
                c.Fail("the log was closed " + std::to_string(own->m_logCloses) + " times");
        } else if (std::ifstream in("Recv.txt", std::ios::binary); in) {
            logged = true;
            log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // Any write needs a log, and the log's bytes, labels aside, must equal every byte read
        // during the transfer, in order.
        if (!c.writes.empty() && !logged)
            c.Fail("a transfer that wrote to the port made no log");
        if (logged && LoggedBytes(log) != c.read)
            c.Fail("the log does not hold exactly the bytes read from the port");
    }

    Checker& m_checker;
    CVennixView& m_view;
};

// The unit at the other end of the line, answering as the input says.
class Unit : public PortDevice {
  public:
    Unit(Input& in, HeadlessHost& host, Checker& checker)
        : m_in(in), m_host(host), m_checker(checker) {}

    // One input byte decides the open: a multiple of 16 makes it fail. Once the input is used up,
    // every open succeeds.
    int Open(int, int, int, int, int) override { return m_in.Below(16, 1) != 0 ? 1 : 0; }
    void Close() override {}
    // Bytes due by now are dropped with the buffer; bytes still pending arrive later.
    void ResetReceive() override {
        Arrive();
        m_rx.clear();
    }
    int Read(std::uint8_t* dst, int max) override {
        // Arriving first lets each read see every byte due at the current virtual time.
        Arrive();
        const int n = std::min<int>(max, static_cast<int>(m_rx.size()));
        std::copy_n(m_rx.begin(), n, dst);
        m_rx.erase(m_rx.begin(), m_rx.begin() + n);
        if (m_checker.inTransfer) {
            m_checker.read.insert(m_checker.read.end(), dst, dst + n);
            // Bytes read before the transfer's first write go only into `read`.
            if (!m_checker.readsAfter.empty())
                m_checker.readsAfter.back().insert(m_checker.readsAfter.back().end(), dst, dst + n);
        }
        return n;
    }
    int Write(const std::uint8_t* buf, int n) override {
        // A write after the running dialog has ended, but before its run has returned, is a
        // failure.
        if (m_checker.running && m_checker.ended)
            m_checker.Fail("a write to the port after the run had ended");
        const Bytes bytes(buf, buf + n);
        if (m_checker.inTransfer) {
            m_checker.writes.push_back(bytes);
            m_checker.readsAfter.emplace_back();
        }
        Answer(bytes);
        return n;
    }

  private:
    void Answer(const Bytes& w) {
        // The entry command gets a handshake answer and the end packet gets none. Any other write
        // counts as a packet, whose echo is its data after the seven header bytes.
        if (w == Bytes(kEntryCommand.begin(), kEntryCommand.end()))
            return AnswerEntry();
        if (w == Bytes(EndPacket.begin(), EndPacket.end()))
            return;
        Bytes echo(w.size() >= 7 ? w.begin() + 7 : w.end(), w.end());
        // The vector page packet gets silence in two of four cases, and also whenever the input is
        // used up; otherwise it gets input bytes or its echo.
        if (w == Bytes(VectorPagePacket.begin(), VectorPagePacket.end())) {
            switch (m_in.Below(4, 0)) {
            case 1:
                return Deliver(m_in.Delay(100), m_in.Take(1 + m_in.Below(16, 0)));
            case 2:
                return Deliver(m_in.Delay(100), echo);
            default:
                return;
            }
        }
        const std::int64_t delay = m_in.Delay(100);
        // Once the input is used up, every other packet gets its echo after 100 ms.
        switch (m_in.Below(8, 0)) {
        case 0:
            return Deliver(delay, echo);
        case 1: // one byte changed
            // The XOR value is 1..255, so the chosen byte always changes.
            if (!echo.empty())
                echo[static_cast<std::size_t>(m_in.Byte(0)) % echo.size()] ^=
                    static_cast<std::uint8_t>(1 + m_in.Below(255, 0));
            return Deliver(delay, echo);
        case 2: // cut short
            // The cut keeps 0..size-1 bytes, so the echo always comes out shorter.
            echo.resize(echo.empty() ? 0 : static_cast<std::size_t>(m_in.Byte(0)) % echo.size());
            return Deliver(delay, echo);
        case 3: // silence
            return;
        case 4: { // in pieces
            // Two to four pieces of ceil(size/pieces) bytes, each after a further delay: a 64-byte
            // echo in 3 pieces gives 22, 22 and 20 bytes.
            const std::size_t pieces = 2 + static_cast<std::size_t>(m_in.Below(3, 0));
            const std::size_t step = (echo.size() + pieces - 1) / pieces;
            std::int64_t at = delay;
            for (std::size_t from = 0; from < echo.size(); from += step, at += m_in.Delay(700))
                Deliver(at, Bytes(echo.begin() + static_cast<std::ptrdiff_t>(from),
                                  echo.begin() + static_cast<std::ptrdiff_t>(
                                                     std::min(echo.size(), from + step))));
            return;
        }
        case 5: { // extra bytes behind the echo
            Bytes extra = m_in.Take(1 + m_in.Below(8, 0));
            echo.insert(echo.end(), extra.begin(), extra.end());
            return Deliver(delay, echo);
        }
        case 6: // extra bytes that come later
            Deliver(delay, echo);
            return Deliver(delay + m_in.Delay(700), m_in.Take(1 + m_in.Below(8, 0)));
        default: // as many bytes as the echo, from the input
            return Deliver(delay, m_in.Take(echo.size()));
        }
    }

    void AnswerEntry() {
        const std::int64_t delay = m_in.Delay(100);
        auto text = [](const char* s) { return Bytes(s, s + std::char_traits<char>::length(s)); };
        // The answers are the exact "ACK", ACK with a line end, two NAK forms, ACK split over two
        // arrivals, input bytes, silence, and ACK with a zero byte inside.
        switch (m_in.Below(8, 0)) {
        case 0:
            return Deliver(delay, text("ACK"));
        case 1:
            return Deliver(delay, text("ACK\r\n"));
        case 2:
            return Deliver(delay, text("NAK\r"));
        case 3:
            return Deliver(delay, text("NAK"));
        case 4:
            Deliver(delay, text("AC"));
            return Deliver(delay + m_in.Delay(1000), text("K"));
        case 5:
            return Deliver(delay, m_in.Take(1 + m_in.Below(12, 0)));
        case 6:
            return;
        default:
            return Deliver(delay, Bytes{'A', 0, 'C', 'K'});
        }
    }

    void Deliver(std::int64_t inMs, Bytes bytes) {
        if (bytes.empty())
            return;
        // Queues bytes to arrive inMs after now. upper_bound places them after every entry due at
        // the same time, so batches due together arrive in the order they were delivered.
        const std::int64_t at = m_host.NowMs() + inMs;
        auto it = std::upper_bound(m_pending.begin(), m_pending.end(), at,
                                   [](std::int64_t t, const Pending& p) { return t < p.ms; });
        m_pending.insert(it, {at, std::move(bytes)});
    }
    void Arrive() {
        // Moves every batch due by now into the receive buffer, earliest first.
        while (!m_pending.empty() && m_pending.front().ms <= m_host.NowMs()) {
            m_rx.insert(m_rx.end(), m_pending.front().bytes.begin(), m_pending.front().bytes.end());
            m_pending.erase(m_pending.begin());
        }
    }

    struct Pending {
        std::int64_t ms;
        Bytes bytes;
    };
    Input& m_in;
    HeadlessHost& m_host;
    Checker& m_checker;
    std::vector<Pending> m_pending;
    Bytes m_rx;
};

void WriteImage(const Bytes& image) {
    // A new file rather than an emptied one, which the file system would flush.
    ::unlink("tmp.bin");
    // O_EXCL after the unlink ensures a new file is created; if it cannot be opened, nothing is
    // written.
    const int fd = ::open("tmp.bin", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t n = ::write(fd, image.data(), image.size());
    ::close(fd);
}
} // namespace

std::string CheckProtocolInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    Checker checker;
    VirtualClock clock;
    CVennixView view;
    TracingHost host(clock, checker, view);
    ScopedDialogHost installedHost(host);
    ScriptedPrompter prompter;
    ScopedPrompter installedPrompter(prompter);
    Unit unit(in, host, checker);
    // From here on the view's commands and dialogs talk to Unit instead of its serial port.
    view.SetPort(&unit);
    FuzzTransferDlg transfer(checker);

    // Runs for every message box: it checks timing, triggers CheckCompleted, answers OK/Cancel
    // boxes from the input and advances the virtual clock.
    prompter.m_onShow = [&](const ScriptedPrompter::Message& m) {
        if (checker.running && checker.ended)
            checker.Fail("a message after the run had ended: " + m.text);
        if (m.text == kCompleted)
            host.CheckCompleted();
        // Once the input is used up, OK/Cancel boxes get IDOK.
        if ((m.type & 0x0F) == MB_OKCANCEL)
            prompter.m_answers.push_back(in.Below(2, 0) ? IDCANCEL : IDOK);
        host.Advance(in.Delay(0)); // the box stays open a while; timers go on
    };

    // One to four commands; the loop stops at the first failure.
    const int commands = 1 + in.Below(4, 0);
    for (int k = 0; k < commands && checker.problem.empty(); ++k) {
        int kind = in.Below(8, 0);
        // Kind 7 needs a further byte equal to 0x7F; otherwise kind 1 is used.
        if (kind == 7 && in.Byte(0) != 0x7F)
            kind = 1; // the large image is slow to log: only now and then
        checker.image = MakeImage(kind);
        WriteImage(checker.image);
        // A port or baud change made here stays in force for the commands that follow.
        switch (in.Below(4, 0)) {
        case 1:
            view.OnTogglePort();
            break;
        case 2:
            view.OnBaud9600();
            break;
        case 3:
            view.OnBaud1200();
            break;
        default:
            break;
        }
        // Up to three Stop, Escape or OK presses are scheduled on the host's clock before the
        // command starts, so they land during its dialogs.
        for (int presses = in.Below(4, 0); presses > 0; --presses) {
            const std::int64_t at = in.Delay(0);
            switch (in.Below(3, 0)) {
            case 0:
                host.After(at, [&host] { host.Click(IDC_STOP); });
                break;
            case 1:
                host.After(at, [&host] { host.Escape(); });
                break;
            default:
                host.After(at, [&host] { host.Click(IDOK); });
                break;
            }
        }
        switch (in.Below(3, 0)) {
        case 0:
            view.OnFlashNormal();
            break;
        case 1:
            view.OnFlashError();
            break;
        default: // the handshake, then a transfer whose log is kept in memory
            // The own transfer dialog gets the view and runs only after an acknowledged handshake;
            // the port is closed either way.
            if (view.HandshakeNormal()) {
                transfer.SetView(&view);
                transfer.DoModal();
            }
            view.Port().Close();
            break;
        }
    }
    return checker.problem;
}
