/*
 * Simulates the unit's loader over a byte stream. Receive appends the host's bytes to m_in and
 * walks them one unit at a time: StepOutside looks only for the entry command, and StepLoader
 * parses packets by their length field. Each step consumes a whole unit, or returns 0 to wait for
 * more bytes. Recognized units go to OnEntryCommand, OnEndPacket or OnPacket; these store data in
 * m_memory, queue replies through Send for TakeTransmissions, and write events and violations to
 * the shared SimReport. Bytes that fit no unit are skipped singly and reported together by
 * FlushSkipped just before the next recognized unit. The stage moves from AwaitingEntry to Loader
 * on a handshake and stops at Ended or Dropped, after which input is only counted; Finish comes
 * last.
 */
#include "sim/LoaderSim.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include "image/Packet.h"

namespace {

// What the loader expects from the host, kept here on its own rather than taken from
// the client's constants, so that a wrong byte on the client's side shows as a
// violation instead of passing unseen.
constexpr std::array<std::uint8_t, 5> kEntryCommand{'K', 'X', '6', '4', '\r'};
// Its length field is 0x0005, its own size, so StepLoader treats any length field of 5 as a
// possible end packet and compares the rest before accepting it.
constexpr std::array<std::uint8_t, 5> kEndPacket{0x00, 0x05, 'E', 'O', 'F'};
// OnPacket takes the first packet after a handshake as the vector page only when its header
// carries this address; the rest of the packet is then checked against kVectorPage.
constexpr std::uint32_t kVectorPageAddress = 0x00FF00;
// Compared byte for byte with the received vector page packet in OnVectorPage; its size, 263, is
// also the only accepted packet size for that packet.
constexpr std::array<std::uint8_t, 263> kVectorPage{
    0x01, 0x07, 0x00, 0xFF, 0x00, 0x01, 0x00, // header: 263 bytes at 00FF00, 256 data bytes
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE,
    0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7,
    0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7,
    0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7,
    0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7,
    0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7,
    0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7,
    0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7, 0xA7,
    0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F,
    0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F,
    0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F,
    0xC2, 0x71, 0xC2, 0x40, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F,
    0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F,
    0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x0D, 0xC1, 0xDB, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F,
    0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x87, 0xC2, 0x75,
    0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F, 0xC2, 0x3F, 0xFA, 0x00};

// Local alias used for the offset of the data bytes within every packet and as the lowest
// acceptable length field.
constexpr std::size_t kHeaderSize = kPacketHeaderSize;

// The first field of every packet, readable before the rest of the header has come.
unsigned LengthField(const std::uint8_t* p) {
    // Big-endian 16-bit value from the first two bytes: 0x01, 0x07 gives 263. Needs only two
    // bytes, so StepLoader can judge a packet before its header is complete.
    return (p[0] << 8) | p[1];
}

// Builds report wording with a plural: Count(1, "byte") gives "1 byte", Count(0, "byte") gives "0
// bytes".
std::string Count(std::size_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// Silent and every mode not listed here answer, or stay quiet, without entering the loader, so the
// unit keeps waiting for another entry command.
bool EntersLoader(AnswerMode mode) {
    return mode == AnswerMode::Ack || mode == AnswerMode::AckCrLf || mode == AnswerMode::CrLfAck ||
           mode == AnswerMode::Split;
}

std::vector<std::uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

} // namespace

LoaderSim::LoaderSim(const SimOptions& options, SimReport& report)
    : m_options(options), m_report(report) {}

// Input after the end packet or a dropped line is only counted for Finish's report and never
// parsed.
void LoaderSim::Receive(const std::uint8_t* data, std::size_t n, double now) {
    if (m_stage == Stage::Ended || m_stage == Stage::Dropped) {
        m_ignoredAfterEnd += n;
        return;
    }
    // Bytes are kept across calls, so a unit split over several Receive calls is parsed once its
    // last piece arrives.
    m_in.insert(m_in.end(), data, data + n);
    std::size_t pos = 0;
    // The stage is rechecked on each step because a step can end or drop the line in the middle of
    // the buffer.
    while (pos < m_in.size() && (m_stage == Stage::AwaitingEntry || m_stage == Stage::Loader)) {
        const std::size_t used =
            m_stage == Stage::AwaitingEntry ? StepOutside(pos, now) : StepLoader(pos, now);
        if (used == 0)
            break; // the unit at hand is not complete yet
        pos += used;
    }
    // Whatever followed the end packet or the drop in this same call is counted as ignored and
    // discarded, so m_in is empty in those stages.
    if (m_stage == Stage::Ended || m_stage == Stage::Dropped) {
        m_ignoredAfterEnd += m_in.size() - pos;
        pos = m_in.size();
    }
    // Only the consumed prefix is removed; a partial unit stays at the front for the next call.
    m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(pos));
}

std::vector<Transmission> LoaderSim::TakeTransmissions() {
    return std::exchange(m_out, {});
}

LoaderSim::Match LoaderSim::MatchEntry(std::size_t pos) const {
    // Compares only the bytes present: "KX" matches as Partial, "KX64\r" as Full, and "KY" as No
    // at once.
    const std::size_t avail = std::min(m_in.size() - pos, kEntryCommand.size());
    if (!std::equal(m_in.begin() + static_cast<std::ptrdiff_t>(pos),
                    m_in.begin() + static_cast<std::ptrdiff_t>(pos + avail), kEntryCommand.begin()))
        return Match::No;
    return avail == kEntryCommand.size() ? Match::Full : Match::Partial;
}

std::size_t LoaderSim::StepOutside(std::size_t pos, double now) {
    switch (MatchEntry(pos)) {
    case Match::Full:
        OnEntryCommand(now);
        return kEntryCommand.size();
    case Match::Partial:
        return 0;
    case Match::No:
        break;
    }
    // Only the first 16 skipped bytes are kept for display, but every one is counted.
    if (m_skipped.size() < 16)
        m_skipped.push_back(m_in[pos]);
    ++m_skippedCount;
    // Noise is dropped one byte at a time, so an entry command that starts after it is still found
    // at the next position.
    return 1;
}

std::size_t LoaderSim::StepLoader(std::size_t pos, double now) {
    const std::uint8_t* p = m_in.data() + pos;
    const std::size_t avail = m_in.size() - pos;
    bool garbage = false;
    // 'K' can never begin a packet (it would give a length above 19000).
    if (p[0] == kEntryCommand[0]) {
        const Match m = MatchEntry(pos);
        if (m == Match::Full) {
            OnEntryCommand(now);
            return kEntryCommand.size();
        }
        // Waits for the rest of a possible entry command before deciding it is garbage.
        if (m == Match::Partial)
            return 0;
        garbage = true;
    } else if (avail < 2) {
        return 0;
    } else if (const unsigned length = LengthField(p); length == kEndPacket.size()) {
        // A mismatch in the bytes already present marks garbage at once; a matching but short
        // prefix waits for more.
        const std::size_t n = std::min(avail, kEndPacket.size());
        if (!std::equal(p, p + n, kEndPacket.begin()))
            garbage = true;
        else if (n < kEndPacket.size())
            return 0;
        else {
            // Skipped bytes are reported before the end packet so the report keeps the order the
            // bytes arrived in.
            FlushSkipped(now);
            OnEndPacket(now);
            return kEndPacket.size();
        }
    } else if (length < kHeaderSize || length > kMaxPacketSize) {
        garbage = true;
    } else {
        if (avail < kHeaderSize)
            return 0;
        // The size consumed comes from the decoded header, not from the length field read above.
        const auto size = static_cast<std::size_t>(PacketHeader::Decode(p).Size());
        if (avail < size)
            return 0;
        FlushSkipped(now);
        OnPacket(p, now);
        return size;
    }
    if (garbage) {
        if (m_skipped.size() < 16)
            m_skipped.push_back(p[0]);
        ++m_skippedCount;
    }
    // Only the first byte of a bad unit is consumed, so a packet starting inside it can still be
    // found.
    return 1;
}

// Called before each recognized unit and from Finish; the current stage decides how the skipped
// bytes are judged, so it must run before OnEntryCommand changes the stage.
void LoaderSim::FlushSkipped(double now) {
    if (m_skippedCount == 0)
        return;
    // At most 16 bytes are shown in hex, with " ..." appended when more were skipped.
    const std::string bytes = Count(m_skippedCount, "byte") + ": " +
                              HexBytes(m_skipped.data(), m_skipped.size(), 16) +
                              (m_skippedCount > 16 ? " ..." : "");
    if (m_stage == Stage::Loader)
        m_report.Violation(now, "garbage between packets, " + bytes);
    else
        m_report.Event(now, "noise: ignored outside the loader, " + bytes);
    m_skipped.clear();
    m_skippedCount = 0;
}

void LoaderSim::Send(std::vector<std::uint8_t> bytes, int pauseMs) {
    // An empty answer adds no transmission, so a mode with nothing to send leaves m_out unchanged.
    if (!bytes.empty())
        m_out.push_back({std::move(bytes), pauseMs});
}

void LoaderSim::OnEntryCommand(double now) {
    // Noise before the command is reported under the stage it arrived in, before the stage changes
    // below.
    FlushSkipped(now);
    ++m_handshakes;
    const AnswerMode mode = m_options.answer;
    std::string text = "handshake " + std::to_string(m_handshakes) + ": entry command";
    if (m_lineBaud > 0)
        text += " at " + std::to_string(m_lineBaud) + " baud";
    if (mode == AnswerMode::Silent) {
        text += "; no answer (--answer silent)";
    } else {
        text += "; answered " + QuoteBytes(AnswerBytes(mode));
        if (mode == AnswerMode::Split)
            text += " as \"AC\", " + std::to_string(m_options.splitPauseMs) + " ms, \"K\"";
        if (m_options.answerDelayMs > 0)
            text += " after " + std::to_string(m_options.answerDelayMs) + " ms";
    }
    text += EntersLoader(mode) ? "; loader entered" : "; loader not entered";
    // Packets have arrived since the last handshake, so the loader is restarted part way through a
    // data phase.
    if (m_stage == Stage::Loader && !m_expectVector)
        text += " (the data phase before it is abandoned)";
    m_report.Event(now, text);

    // The answer goes out in two pieces: "AC" after the answer delay, then "K" after the split
    // pause.
    if (mode == AnswerMode::Split) {
        Send(Bytes("AC"), m_options.answerDelayMs);
        Send(Bytes("K"), m_options.splitPauseMs);
    } else {
        Send(Bytes(AnswerBytes(mode)), m_options.answerDelayMs);
    }
    // The per-phase state is reset on every handshake, even one inside the loader, so the next
    // packet must again be the vector page; m_corruptedOnce is not reset and keeps its packet
    // numbers for the whole run.
    m_stage = EntersLoader(mode) ? Stage::Loader : Stage::AwaitingEntry;
    m_expectVector = true;
    m_packetNo = 0;
    m_lastPacket.clear();
    m_lastEcho = EchoKind::None;
}

void LoaderSim::OnEndPacket(double now) {
    m_report.Event(now, "end packet");
    // Receive stops parsing on this stage and counts later bytes as ignored.
    m_stage = Stage::Ended;
}

bool LoaderSim::CheckHeader(const std::uint8_t* p, const std::string& what, double now) {
    const PacketHeader h = PacketHeader::Decode(p);
    const unsigned n = h.dataLength;
    // A disagreeing packet length is only reported; the data stays usable unless its length
    // exceeds kMaxPacketData.
    if (!h.LengthsAgree())
        m_report.Violation(now, what + ": packet length " + std::to_string(h.packetLength) +
                                    " is not the data length " + std::to_string(n) + " + " +
                                    std::to_string(kPacketHeaderSize));
    if (n > kMaxPacketData) {
        m_report.Violation(now, what + ": data length " + std::to_string(n) + " is above " +
                                    std::to_string(kMaxPacketData) + "; not stored, not echoed");
        return false;
    }
    return true;
}

void LoaderSim::Store(const std::uint8_t* p, const std::string& what, double now) {
    const PacketHeader h = PacketHeader::Decode(p);
    const std::size_t n = h.dataLength;
    // UnitMemory::Write returns how many bytes it stored; fewer than n means the data ran past the
    // top of the 24-bit address space.
    if (m_memory.Write(h.Address24(), p + kHeaderSize, n) < n)
        m_report.Violation(now, what + ": data runs past address FFFFFF; the rest is lost");
}

void LoaderSim::OnPacket(const std::uint8_t* p, double now) {
    // Only the first packet after a handshake is tested; a packet at another address is reported
    // and then handled as an image packet.
    if (m_expectVector) {
        m_expectVector = false;
        if (PacketHeader::Decode(p).Address24() == kVectorPageAddress) {
            OnVectorPage(p, now);
            return;
        }
        m_report.Violation(now, "the data phase did not open with the vector page packet");
    }
    OnImagePacket(p, now);
}

void LoaderSim::OnVectorPage(const std::uint8_t* p, double now) {
    ++m_vectorPages;
    const PacketHeader h = PacketHeader::Decode(p);
    const std::size_t n = h.dataLength;
    const auto size = static_cast<std::size_t>(h.Size());
    std::string text = "vector page: address 00FF00, " + Count(n, "data byte");
    if (size != kVectorPage.size()) {
        m_report.Violation(now, "vector page packet is " + std::to_string(size) +
                                    " bytes long, not " + std::to_string(kVectorPage.size()));
    } else if (const auto [got, want] = std::mismatch(p, p + size, kVectorPage.begin());
               got != p + size) {
        const std::size_t at = static_cast<std::size_t>(got - p);
        std::size_t differing = 0;
        for (std::size_t i = at; i < size; ++i)
            differing += p[i] != kVectorPage[i];
        m_report.Violation(now, "vector page packet differs from the expected one in " +
                                    Count(differing, "byte") + ", first at byte " +
                                    std::to_string(at) + ": " + HexBytes(got, 1) + ", expected " +
                                    HexBytes(&*want, 1));
    } else {
        text += ", as expected";
    }
    // The header check and the store run even when the content differs from kVectorPage; only a
    // data length above kMaxPacketData stops them.
    const bool usable = CheckHeader(p, "vector page", now);
    if (usable)
        Store(p, "vector page", now);
    // Junk replaces the echo entirely and the extra-echo bytes are not sent.
    if (m_options.junkAfterVector) {
        std::vector<std::uint8_t> junk(kJunkSize);
        // Bytes run i * 37 + 0x5A modulo 256: 0x5A, 0x7F, 0xA4, and so on.
        for (std::size_t i = 0; i < junk.size(); ++i)
            junk[i] = static_cast<std::uint8_t>(i * 37 + 0x5A);
        Send(std::move(junk));
        m_report.Event(now, text);
        m_report.Event(now, "fault: vector page answered with " + Count(kJunkSize, "junk byte") +
                                " (--junk-after-vector)");
        return;
    }
    if (usable) {
        std::vector<std::uint8_t> echo(p + kHeaderSize, p + size);
        // extraEcho copies of kExtraByte follow the data bytes in the same transmission.
        echo.insert(echo.end(), static_cast<std::size_t>(m_options.extraEcho), kExtraByte);
        Send(std::move(echo));
        text += "; echoed " + Count(n, "byte");
    }
    m_report.Event(now, text);
    if (usable && m_options.extraEcho > 0)
        m_report.Event(
            now, "fault: " + Count(static_cast<std::size_t>(m_options.extraEcho), "extra byte") +
                     " after the echo (--extra-echo)");
}

void LoaderSim::OnImagePacket(const std::uint8_t* p, double now) {
    const PacketHeader h = PacketHeader::Decode(p);
    const std::size_t n = h.dataLength;
    const auto size = static_cast<std::size_t>(h.Size());
    // A resend is an exact byte copy of the last new packet; the vector page never sets
    // m_lastPacket, so the first image packet cannot be a resend of it.
    const bool resend =
        !m_lastPacket.empty() && std::equal(p, p + size, m_lastPacket.begin(), m_lastPacket.end());
    std::string text;
    if (resend) {
        ++m_retransmissions;
        ++m_resends;
        // Indexed by EchoKind, so this order must match the enum's order: Intact, Corrupted,
        // Withheld, None.
        static const char* const kWhy[] = {"its echo was sent intact", "its echo was corrupted",
                                           "its echo was withheld", "it was not echoed"};
        text = "packet " + std::to_string(m_packetNo) + ": retransmission " +
               std::to_string(m_resends) + " (" + kWhy[static_cast<int>(m_lastEcho)];
        if (m_options.extraEcho > 0 &&
            (m_lastEcho == EchoKind::Intact || m_lastEcho == EchoKind::Corrupted))
            text += ", then " + Count(static_cast<std::size_t>(m_options.extraEcho), "extra byte");
        text += ")";
    } else {
        ++m_packetNo;
        ++m_imagePackets;
        m_resends = 0;
        m_lastPacket.assign(p, p + size);
        text = "packet " + std::to_string(m_packetNo) + ": address " + Address24(h.Address24()) +
               ", " + Count(n, "data byte");
    }
    // A resend keeps the number of the packet it repeats, so faults keyed by packet number apply
    // to retransmissions too.
    const int k = m_packetNo;
    const std::string what = "packet " + std::to_string(k);

    // The line is dropped before storing or echoing, so the unit sends nothing for this packet.
    if (!resend && k == m_options.dropLineAt) {
        m_report.Event(now, text);
        m_report.Event(now, "fault: the unit leaves the line at " + what + " (--drop-line)");
        m_stage = Stage::Dropped;
        return;
    }
    // On a resend the header was already reported the first time; only the data length is
    // rechecked, without a second violation.
    const bool usable = resend ? n <= kMaxPacketData : CheckHeader(p, what, now);
    if (usable)
        Store(p, what, now);

    std::string fault;
    m_lastEcho = EchoKind::None;
    // From packet stopEchoFrom onwards every packet, including resends, is stored but gets no
    // echo.
    if (usable && m_options.stopEchoFrom > 0 && k >= m_options.stopEchoFrom) {
        m_lastEcho = EchoKind::Withheld;
        text += "; not echoed";
        fault = "echo of " + what + " withheld (--stop-echo " +
                std::to_string(m_options.stopEchoFrom) + ")";
    } else if (usable) {
        std::vector<std::uint8_t> echo(p + kHeaderSize, p + size);
        m_lastEcho = EchoKind::Intact;
        const bool always = m_options.corruptEchoAlways.count(k) > 0;
        // A once-corruption applies only until m_corruptedOnce holds k, so a retransmission of
        // that packet gets an intact echo.
        const bool once = m_options.corruptEchoOnce.count(k) > 0 && !m_corruptedOnce.count(k);
        if ((always || once) && n == 0) {
            fault = "nothing to corrupt in the empty echo of " + what;
        } else if (always || once) {
            m_corruptedOnce.insert(k);
            m_lastEcho = EchoKind::Corrupted;
            // The middle data byte is inverted: with 256 data bytes byte 128 goes out as its
            // complement, such as 0x3F sent as 0xC0.
            const std::size_t at = n / 2;
            echo[at] = static_cast<std::uint8_t>(~echo[at]);
            fault = "echo of " + what + " corrupted at data byte " + std::to_string(at) + " (" +
                    HexBytes(p + kHeaderSize + at, 1) + " sent as " + HexBytes(&echo[at], 1) +
                    ", " + (always ? "--corrupt-echo-always" : "--corrupt-echo") + ")";
        }
        // Extra bytes follow even a corrupted echo, which is why the resend wording above mentions
        // them for both kinds.
        echo.insert(echo.end(), static_cast<std::size_t>(m_options.extraEcho), kExtraByte);
        Send(std::move(echo));
        text += "; echoed " + Count(n, "byte");
        if (m_options.extraEcho > 0) {
            if (!fault.empty())
                fault += "; ";
            fault += Count(static_cast<std::size_t>(m_options.extraEcho), "extra byte") +
                     " after the echo (--extra-echo)";
        }
    }
    m_report.Event(now, text);
    if (!fault.empty())
        m_report.Event(now, "fault: " + fault);
    // Unlike the drop above, this one comes after the echo is queued, so the caller must let the
    // host read it before taking the unit off the line.
    if (!resend && k == m_options.dropLineAfterEcho) {
        m_report.Event(now, "fault: the unit leaves the line once the echo of " + what +
                                " is read (--drop-line-after-echo)");
        m_stage = Stage::Dropped;
    }
}

void LoaderSim::Finish(double now) {
    // Reports skipped bytes still pending before the leftovers, in arrival order.
    FlushSkipped(now);
    // Only AwaitingEntry or Loader can leave bytes here, since Receive discards the rest once the
    // line is ended or dropped.
    if (!m_in.empty()) {
        const std::string bytes =
            Count(m_in.size(), "byte") + ": " + HexBytes(m_in.data(), m_in.size(), 16);
        if (m_stage == Stage::Loader)
            m_report.Violation(now, "incomplete packet at exit, " + bytes);
        else
            m_report.Event(now, "noise: incomplete entry command at exit, " + bytes);
        m_in.clear();
    }
    if (m_ignoredAfterEnd > 0)
        m_report.Event(now, Count(m_ignoredAfterEnd, "byte") +
                                (m_stage == Stage::Dropped ? " after the line was dropped"
                                                           : " after the end packet") +
                                " ignored");
    m_report.Event(now,
                   "summary: " + Count(static_cast<std::size_t>(m_handshakes), "handshake") + ", " +
                       Count(static_cast<std::size_t>(m_vectorPages), "vector page") + ", " +
                       Count(static_cast<std::size_t>(m_imagePackets), "image packet") + ", " +
                       Count(static_cast<std::size_t>(m_retransmissions), "retransmission") + ", " +
                       Count(static_cast<std::size_t>(m_report.Violations()), "violation") +
                       (EndReceived() ? ", end packet received" : ", no end packet"));
    const auto ranges = m_memory.Ranges();
    std::string mem = "memory: " + Count(m_memory.BytesWritten(), "byte") + " written";
    // At most eight ranges are listed; a longer list ends with the total number of ranges.
    for (std::size_t i = 0; i < ranges.size() && i < 8; ++i)
        mem += (i ? ", " : ": ") + Address24(ranges[i].first) + "-" + Address24(ranges[i].last);
    if (ranges.size() > 8)
        mem += ", ... (" + Count(ranges.size(), "range") + ")";
    m_report.Event(now, mem);
}
