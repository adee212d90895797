/*
 * Runs the transfer dialog through three timers. OnInitDialog checks the image, opens the log,
 * writes the vector page packet and arms the send timer. Each send tick (SendNext) writes one
 * packet and arms the poll and timeout timers. Poll ticks (CheckEcho) gather the echo into m_echo,
 * log it, and compare it with m_dataCopy: a mismatch resends the packet, a match re-arms the send
 * timer or, after the last packet, writes the end packet. STOP only sets a flag that the next tick
 * confirms, and every ending passes through Finish, which makes later ticks do nothing.
 */
#include "flash/TransferDlg.h"

#include <cstdio>
#include <cstring>

#include "flash/FlashTime.h"
#include "flash/VennixView.h"
#include "platform/MessageBox.h"
#include "platform/Resource.h"

// Global rather than a member, so it is visible outside this dialog.
std::uint8_t g_firstPacketPending = 0;

namespace {

// STOP is the default button: Enter stops too, as Esc does (OnOK and OnCancel).
const DialogTemplate kTransferTemplate{
    IDD_TRANSFER,
    "Transmitting ...",
    277,
    50,
    false,
    {{ControlTemplate::Kind::Progress, IDC_PROGRESS, "", 18, 13, 220, 8},
     {ControlTemplate::Kind::Static, IDC_PERCENT, "0 %", 246, 13, 24, 8},
     {ControlTemplate::Kind::Button, IDC_STOP, "STOP", 188, 29, 50, 15,
      ControlTemplate::Align::Left, true}},
    {"MS Sans Serif", 8},
    IDC_STOP};

// Timer IDs dispatched in OnTimer; each timer is one-shot in practice, because its handler kills
// it first and re-arms it only when needed.
constexpr unsigned kSendTimer = 0;
constexpr unsigned kPollTimer = 1;
constexpr unsigned kTimeoutTimer = 2;
constexpr unsigned kSendMs = kTransferSendMs;
constexpr unsigned kPollMs = kTransferPollMs;
constexpr unsigned kTimeoutMs = kTransferTimeoutMs;
// The progress bar's bounds are 16-bit; larger images are scaled to this.
constexpr double kProgressMax = 65533;
// Mismatching echoes answered with a retransmission, all packets of a run together;
// the next mismatch ends the run.
constexpr std::int32_t kMaxRetransmissions = 3;
// A time-out after this share of the image has gone out ends the run without the
// time-out message.
constexpr double kQuietTimeoutPercent = 99;

// Formats "50 %" for 50; the doubled percent sign in the format prints one "%".
std::string Percent(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d %%", value);
    return text;
}

} // namespace

std::string MalformedImageMessage(const std::string& fault) {
    return "tmp.bin is not a valid packet image: " + fault +
           ".\nNothing was sent. Open the S2 file again to rebuild it.";
}

CTransferDlg::CTransferDlg() : CDialog(kTransferTemplate) {}

CTransferDlg::~CTransferDlg() = default;

void CTransferDlg::SetView(CVennixView* pView) {
    m_pView = pView;
    m_pLog.reset();
    m_result = FlashResult::None;
}

void CTransferDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PROGRESS, m_progress);
    DDX_Text(pDX, IDC_PERCENT, m_strPercent);
}

std::unique_ptr<LogFile> CTransferDlg::CreateLog() {
    return CreateLogFile(kLogFileName);
}

// m_bEnded starts false here, so a Finish on any early return below still acts and closes the
// dialog.
BOOL CTransferDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_bEnded = false;
    m_result = FlashResult::NoImage;
    if (!m_pView) { // run without SetView: nothing to send through
        Finish();
        return TRUE;
    }
    m_total = m_pView->LoadImage("tmp.bin");
    if (m_total == 0) {
        Finish();
        return TRUE;
    }
    const std::uint8_t* image = m_pView->m_pImage.get();
    // Rejecting the image here means a malformed image sends nothing, not even the vector page.
    const std::string fault = PacketImageFault(image, static_cast<std::int32_t>(m_total));
    if (!fault.empty()) {
        AfxMessageBox(MalformedImageMessage(fault), MB_ICONSTOP);
        Finish();
        return TRUE;
    }
    if (!OpenLog()) {
        Finish();
        return TRUE;
    }
    // Example: an image of 131066 bytes gets a range of 0..65533; one of 4000 bytes keeps 0..4000.
    m_progress.SetRange(0, static_cast<int>(m_total <= kProgressMax ? m_total : kProgressMax));
    m_progress.SetPos(0);
    m_sent = 0;
    m_bStopRequest = 0;
    m_pNext = image;
    // Clears input left from the handshake before the first echo is read.
    m_pView->Port().ResetReceive();
    m_nReceived = 0;
    m_nRetries = 0;
    m_bLastSent = 0;
    SetTimer(kSendTimer, kSendMs);
    // Set before the first write, so a run that ends from here without another outcome reports a
    // failed transfer.
    m_result = FlashResult::TransferFailed; // until it completes or is stopped
    WritePort(VectorPagePacket.data(), kVectorPagePacketSize);
    // The first send tick reads this and drops whatever the unit sent back for the vector page,
    // since that packet's echo is never compared.
    g_firstPacketPending = 1;
    return TRUE;
}

void CTransferDlg::OnTimer(unsigned nIDEvent) {
    // After Finish, a tick still queued does nothing.
    if (m_bEnded)
        return;
    switch (nIDEvent) {
    case kSendTimer:
        SendNext();
        break;
    case kPollTimer:
        CheckEcho();
        break;
    case kTimeoutTimer:
        TimeOut();
        break;
    default:
        CDialog::OnTimer(nIDEvent);
        break;
    }
}

void CTransferDlg::SendNext() {
    if (g_firstPacketPending == 1) {
        m_pView->Port().ResetReceive();
        g_firstPacketPending = 0;
    }
    // The send timer is re-armed only by CheckEcho after a matching echo, so at most one packet is
    // waiting for its echo at any time.
    KillTimer(kSendTimer);
    if (ConfirmStop())
        return;

    const PacketHeader header = PacketHeader::Decode(m_pNext);
    const int n = header.dataLength;
    m_nDataLen = n;
    // Only the data bytes are kept and compared; the echo counted in m_nExpected excludes the
    // header.
    std::memcpy(m_dataCopy.data(), m_pNext + kPacketHeaderSize, static_cast<std::size_t>(n));
    m_nExpected = n;
    WritePort(m_pNext, header.Size());
    m_sent += header.Size();
    m_pNext += header.Size();

    // Example: m_total 131066 and m_sent 65533 give position 65533*65533/131066, which becomes
    // 32766; at or below 65533 bytes, m_sent is used as it stands.
    m_progress.SetPos(
        static_cast<int>(m_total > kProgressMax ? m_sent * kProgressMax / m_total : m_sent));
    // m_total is non-zero here because OnInitDialog ended on an empty image; 500 of 1000 bytes
    // shows "50 %".
    m_strPercent = Percent(static_cast<int>(m_sent * 100 / m_total));
    UpdateData(FALSE);
    if (m_sent >= m_total)
        m_bLastSent = 1;
    SetTimer(kPollTimer, kPollMs);
    SetTimer(kTimeoutTimer, kTimeoutMs);
}

void CTransferDlg::CheckEcho() {
    KillTimer(kPollTimer);
    if (ConfirmStop())
        return;

    // Reads only what this packet's echo still lacks, so bytes that arrive early for a later
    // packet are left in the port.
    const int wanted = m_nExpected - m_nReceived;
    if (wanted > 0) {
        std::uint8_t buffer[1024];
        int n = m_pView->Port().Read(buffer, wanted);
        n = n < 0 ? 0 : (n > wanted ? wanted : n);
        if (n > 0) {
            std::memcpy(m_echo.data() + m_nReceived, buffer, static_cast<std::size_t>(n));
            m_nReceived += n;
            if (!WriteLog(buffer, n)) {
                Finish();
                return;
            }
        }
    }
    // A partial echo waits for the next poll; the timeout timer armed in SendNext keeps running
    // and ends the run after 5000 ms.
    if (m_nReceived < m_nExpected) {
        SetTimer(kPollTimer, kPollMs);
        return;
    }

    KillTimer(kTimeoutTimer);
    m_nReceived = 0;
    // After a full echo, anything else the unit sent is cleared before the next packet or resend.
    m_pView->Port().ResetReceive(); // bytes beyond the echo are dropped unlogged
    const bool match =
        std::memcmp(m_echo.data(), m_dataCopy.data(), static_cast<std::size_t>(m_nDataLen)) == 0;
    if (!match) {
        // m_nRetries is never reset within a run, so three resends in total, spread over any
        // packets, are allowed; the fourth mismatch ends the run.
        if (m_nRetries >= kMaxRetransmissions) {
            AfxMessageBox("Feedback data error!", MB_ICONSTOP);
            Finish();
            return;
        }
        // m_pNext already points past this packet, so stepping back by its header and data resends
        // the same bytes; m_sent and the progress bar stay as they were.
        WritePort(m_pNext - (m_nDataLen + kPacketHeaderSize), m_nDataLen + kPacketHeaderSize);
        SetTimer(kPollTimer, kPollMs);
        SetTimer(kTimeoutTimer, kTimeoutMs);
        ++m_nRetries;
        return;
    }
    if (m_bLastSent) {
        // Success is only claimed once the unit has the whole end packet.
        if (!WritePort(EndPacket.data(), static_cast<int>(EndPacket.size()))) {
            AfxMessageBox(kEndPacketFailedMessage, MB_ICONSTOP);
            Finish();
            return;
        }
        m_result = FlashResult::Completed;
        AfxMessageBox("Transmittance completed!", MB_ICONINFORMATION);
        Finish();
        return;
    }
    SetTimer(kSendTimer, kSendMs);
}

void CTransferDlg::TimeOut() {
    KillTimer(kPollTimer);
    KillTimer(kTimeoutTimer);
    // Example: 990 of 1000 bytes sent is 99, which is not below 99, so the run ends silently as
    // LastEchoMissing; 980 bytes shows the time-out message.
    if (m_sent * 100 / m_total < kQuietTimeoutPercent)
        AfxMessageBox("Time out! Stop transmitting", MB_ICONSTOP);
    else
        m_result = FlashResult::LastEchoMissing;
    Finish();
}

BOOL CTransferDlg::OnCommand(int nID) {
    if (nID == IDC_STOP) {
        OnStop();
        return TRUE;
    }
    return CDialog::OnCommand(nID);
}

void CTransferDlg::OnCancel() {
    OnStop();
}

void CTransferDlg::OnOK() {
    OnStop();
}

void CTransferDlg::OnStop() {
    // Only sets a flag; ConfirmStop asks the question at the next send or poll tick, not here.
    m_bStopRequest = 1;
}

bool CTransferDlg::ConfirmStop() {
    if (m_bStopRequest == 0)
        return false;
    const int answer = AfxMessageBox("Are you sure you will stop transmitting?", MB_OKCANCEL);
    // The message box lets timers run while it is open, so TimeOut may already have called Finish;
    // the answer is then ignored.
    if (m_bEnded) // a time-out ended the transfer while the question was open
        return true;
    if (answer == IDOK) {
        m_result = FlashResult::Stopped;
        KillTimer(kTimeoutTimer);
        Finish();
        return true;
    }
    // Cancelling clears the request; the tick that asked carries on as if STOP had not been
    // pressed.
    m_bStopRequest = 0;
    return false;
}

void CTransferDlg::Finish() {
    if (m_bEnded)
        return;
    // Set first, so WritePort and OnTimer refuse any further work, even during the message boxes
    // in CloseLog.
    m_bEnded = true; // from here on no tick acts and nothing is written
    KillTimer(kSendTimer);
    KillTimer(kPollTimer);
    KillTimer(kTimeoutTimer);
    // Releases the view's image, so a later run loads "tmp.bin" again.
    if (m_pView)
        m_pView->m_pImage.reset();
    m_pNext = nullptr;
    if (m_pLog)
        CloseLog();
    m_sent = 0;
    m_progress.SetPos(0);
    m_strPercent = Percent(0);
    UpdateData(FALSE);
    CDialog::OnCancel();
}

bool CTransferDlg::WritePort(const std::uint8_t* bytes, int n) {
    return !m_bEnded && m_pView->Port().Write(bytes, n) == n;
}

BOOL CTransferDlg::OpenLog() {
    m_pLog = CreateLog();
    if (!m_pLog || !m_pLog->Write("<00000> ")) {
        AfxMessageBox(kLogBuildFailedMessage, MB_OK);
        return FALSE;
    }
    m_nLogCount = 0;
    return TRUE;
}

bool CTransferDlg::WriteLog(const std::uint8_t* bytes, int n) {
    for (int i = 0; i < n; ++i) {
        ++m_nLogCount;
        char text[32];
        // Every 16th byte ends the line and starts a label with the running count in hexadecimal:
        // byte 16 writes "xx\n<00010> ".
        if (m_nLogCount % 16 != 0)
            std::snprintf(text, sizeof text, "%02x ", bytes[i]);
        else
            std::snprintf(text, sizeof text, "%02x\n<%05x> ", bytes[i],
                          static_cast<unsigned>(m_nLogCount));
        if (!m_pLog || !m_pLog->Write(text)) {
            AfxMessageBox("Fail to write Recv.txt file!", MB_OK);
            return false;
        }
    }
    return true;
}

void CTransferDlg::CloseLog() {
    // Moving the log out first leaves m_pLog empty, so a second close cannot happen even if the
    // message box lets a tick run.
    std::unique_ptr<LogFile> log = std::move(m_pLog);
    if (log && !log->Close())
        AfxMessageBox("Fail to close Recv.txt file!", MB_OK);
}
