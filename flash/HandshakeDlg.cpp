/*
 * Runs the handshake dialog that waits for the unit's answer to the entry command. OnInitDialog
 * clears the port's input, sends the entry command unless the previous run got an exact "ACK", and
 * arms a one-second timer. Each tick, OnTimer counts and shows the tick, then CheckReply adds what
 * arrived to m_reply and lets ClassifyReply decide whether to keep waiting, mark the reply
 * accepted, or end with a message. An accepted reply closes the dialog on the following tick; a
 * 21st tick without one ends the run with a time-out message.
 */
#include "flash/HandshakeDlg.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "flash/FlashTime.h"
#include "flash/Packets.h"
#include "flash/VennixView.h"
#include "platform/MessageBox.h"
#include "platform/Resource.h"

namespace {

const DialogTemplate kHandshakeTemplate{IDD_HANDSHAKE,
                                        "Please wait a moment...",
                                        104,
                                        45,
                                        false,
                                        {{ControlTemplate::Kind::Static, IDC_STATUS_TEXT, "", 27,
                                          19, 70, 8, ControlTemplate::Align::Left}},
                                        {"MS Sans Serif", 8}};

constexpr unsigned kPollTimer = 0;
constexpr unsigned kPollMs = kHandshakePollMs;
// With 1000 ms ticks, ticks 1 to 20 still read the reply; the 21st tick, about 21 seconds after
// the start, is the first past this limit and times out.
constexpr int kLastTick = 20;
constexpr int kChunk = 8;

// Formats one integer into a 32-byte buffer; snprintf cuts off anything longer.
std::string Format(const char* format, int value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

// The size checks come first, so the prefix compares only see 4 bytes or more. Traced: "AC" is
// Waiting, "ACK" is Acknowledged, "NAK" alone is Waiting, "ACK1" is Accepted, "NAK1" is Refused,
// "XYZW" is Wrong.
ReplyClass ClassifyReply(const std::string& reply) {
    if (reply.size() < 3)
        return ReplyClass::Waiting;
    if (reply.size() == 3)
        return reply == "ACK" ? ReplyClass::Acknowledged : ReplyClass::Waiting;
    if (reply.compare(0, 3, "ACK") == 0)
        return ReplyClass::Accepted;
    if (reply.compare(0, 3, "NAK") == 0)
        return ReplyClass::Refused;
    return ReplyClass::Wrong;
}

CHandshakeDlg::CHandshakeDlg() : CDialog(kHandshakeTemplate) {}

CHandshakeDlg::~CHandshakeDlg() = default;

void CHandshakeDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_STATUS_TEXT, m_status);
}

BOOL CHandshakeDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!m_pView) { // run without SetView: nothing to talk to
        OnCancel();
        return TRUE;
    }
    PortIo& port = m_pView->Port();
    port.ResetReceive();
    // After an exact "ACK" in the previous run the unit is taken to be in its loader already, so
    // this run only listens.
    if (m_acknowledged != 1)
        port.Write(kEntryCommand.data(), static_cast<int>(kEntryCommand.size()));
    m_ticks = 0;
    m_accepted = 0;
    m_status = "Processing... 0";
    // Each run classifies only bytes read after its own ResetReceive, never an earlier run's
    // reply.
    m_reply.clear();
    UpdateData(FALSE);
    SetTimer(kPollTimer, kPollMs);
    return TRUE;
}

void CHandshakeDlg::OnTimer(unsigned nIDEvent) {
    if (nIDEvent != kPollTimer) {
        CDialog::OnTimer(nIDEvent);
        return;
    }
    ++m_ticks;
    // CheckReply set this on the previous tick, so the dialog shows the reply's tick with a "*"
    // and closes one tick after the reply arrived.
    if (m_accepted == 1) {
        m_status = Format("Processing... *%d", m_ticks);
        UpdateData(FALSE);
        OnCancel();
        return;
    }
    if (m_ticks > kLastTick) {
        KillTimer(kPollTimer);
        AfxMessageBox(
            "Process over time!\nCheck if UPS is power on or RS232 serial cable is connected!",
            MB_ICONSTOP);
        OnCancel();
        return;
    }
    m_status = Format("Processing... %d", m_ticks);
    UpdateData(FALSE);
    CheckReply();
}

void CHandshakeDlg::CheckReply() {
    if (m_accepted == 1)
        return;
    // The extra byte leaves room for chunk[n] even when all 8 bytes were read.
    std::uint8_t chunk[kChunk + 1] = {};
    int n = m_pView->Port().Read(chunk, kChunk);
    // Clamps the count to 0..8, so a negative result from Read adds nothing.
    n = n < 0 ? 0 : (n > kChunk ? kChunk : n);
    chunk[n] = 0;
    // The chunk counts as text: a zero byte ends it.
    m_reply.append(reinterpret_cast<const char*>(chunk),
                   ::strnlen(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(n)));

    // m_reply only grows. For example "ACX" waits, and its next byte makes it Wrong, because four
    // bytes not starting with "ACK" or "NAK" cannot become valid.
    switch (ClassifyReply(m_reply)) {
    case ReplyClass::Waiting:
        break;
    case ReplyClass::Acknowledged:
        m_acknowledged = 1;
        m_accepted = 1;
        break;
    case ReplyClass::Accepted:
        m_accepted = 1;
        break;
    case ReplyClass::Refused:
        KillTimer(kPollTimer);
        AfxMessageBox("Response failure!\nCheck if UPS is on Battery mode!", MB_ICONSTOP);
        OnCancel();
        break;
    case ReplyClass::Wrong:
        KillTimer(kPollTimer);
        AfxMessageBox("Response error!", MB_ICONSTOP);
        OnCancel();
        break;
    }
}
