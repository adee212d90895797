#include "flash/VennixView.h"

#include "image/Packet.h"
#include "image/VennixDoc.h"
#include "platform/MessageBox.h"
#include "platform/Resource.h"
#include "protection/ProtectionMode.h"

namespace {
// Open arguments besides port and baud: no parity, 8 data bits, one stop bit.
constexpr int kParityNone = 0;
constexpr int kByteSize8 = 1;
constexpr int kStopBits1 = 0;
constexpr int kBaud9600 = 6;
constexpr int kBaud2400 = 4;
constexpr int kBaud1200 = 3;
constexpr int kMaxOpenRetries = 6000;
} // namespace

CVennixView::CVennixView() = default;

CVennixView::~CVennixView() {
    m_port.Close();
}

bool CVennixView::OnCommand(int id) {
    switch (id) {
    case ID_FLASH_ERROR:
        OnFlashError();
        return true;
    case ID_FLASH_NORMAL:
        OnFlashNormal();
        return true;
    case ID_PROTECTION:
        OnProtection();
        return true;
    case ID_PORT_COM1:
    case ID_PORT_COM2:
        OnTogglePort();
        return true;
    case ID_BAUD_9600:
        OnBaud9600();
        return true;
    case ID_BAUD_2400:
        OnBaud2400();
        return true;
    case ID_BAUD_1200:
        OnBaud1200();
        return true;
    default:
        return false;
    }
}

bool CVennixView::OnUpdateCommandUI(int id, CCmdUI* pCmdUI) {
    switch (id) {
    case ID_FLASH_ERROR:
    case ID_FLASH_NORMAL:
        OnUpdateFlash(pCmdUI);
        return true;
    case ID_PROTECTION:
        OnUpdateProtection(pCmdUI);
        return true;
    case ID_PORT_COM1:
        OnUpdateCom1(pCmdUI);
        return true;
    case ID_PORT_COM2:
        OnUpdateCom2(pCmdUI);
        return true;
    case ID_BAUD_9600:
        OnUpdateBaud9600(pCmdUI);
        return true;
    case ID_BAUD_2400:
        OnUpdateBaud2400(pCmdUI);
        return true;
    case ID_BAUD_1200:
        OnUpdateBaud1200(pCmdUI);
        return true;
    default:
        return false;
    }
}

void CVennixView::OnFlashNormal() {
    // The device stays ours from the first open to the end packet: no other program
    // gets in while the port is closed and re-opened at 9600 baud.
    const SerialPort::Claim claim(m_port);
    ImageLock lock;
    if (!PrepareFlash(lock))
        return;
    if (HandshakeNormal())
        StartTransfer();
}

void CVennixView::OnFlashError() {
    const SerialPort::Claim claim(m_port);
    ImageLock lock;
    if (!PrepareFlash(lock))
        return;
    if (HandshakeError())
        StartTransfer();
}

BOOL CVennixView::PrepareFlash(ImageLock& lock) {
    m_lastResult = FlashResult::None;
    m_lineError.clear();
    if (!lock.Acquire()) {
        m_lastResult = FlashResult::ImageBusy;
        return FALSE;
    }
    // The handshake puts the unit into its loader, where it stays until it is power
    // cycled: whatever would stop the transfer before its first packet is found now,
    // with the transfer's own checks and messages, before the port is touched.
    ImageBuffer image;
    bool readFailed = false;
    const std::int32_t length = ::LoadImage(kBinImageName, image, &readFailed);
    if (length == 0) { // the reader has shown its message, if any
        m_lastResult = readFailed ? FlashResult::NoImage : FlashResult::EmptyImage;
        return FALSE;
    }
    if (const std::string fault = PacketImageFault(image.get(), length); !fault.empty()) {
        AfxMessageBox(MalformedImageMessage(fault), MB_ICONSTOP);
        m_lastResult = FlashResult::NoImage;
        return FALSE;
    }
    if (!LogFileCanBeCreated(kLogFileName)) {
        AfxMessageBox(kLogBuildFailedMessage, MB_OK);
        m_lastResult = FlashResult::NoImage;
        return FALSE;
    }
    return TRUE;
}

void CVennixView::OnProtection() {
    RunProtectionCommand(m_protectionOn, m_passwordDlg);
}

void CVennixView::OnTogglePort() {
    m_portIndex = static_cast<std::uint8_t>(1 - m_portIndex);
    m_checkCom1 = m_checkCom1 == 0 ? 1 : 0;
    m_checkCom2 = m_checkCom2 == 0 ? 1 : 0;
}

void CVennixView::SelectBaud(std::uint8_t baudIndex, int& mark) {
    m_baudIndex = baudIndex;
    if (mark == 0) {
        m_check9600 = m_check2400 = m_check1200 = 0;
        mark = 1;
    }
}

void CVennixView::OnBaud9600() {
    SelectBaud(kBaud9600, m_check9600);
}
void CVennixView::OnBaud2400() {
    SelectBaud(kBaud2400, m_check2400);
}
void CVennixView::OnBaud1200() {
    SelectBaud(kBaud1200, m_check1200);
}

void CVennixView::OnUpdateFlash(CCmdUI* pCmdUI) {
    pCmdUI->Enable(TRUE);
}
void CVennixView::OnUpdateProtection(CCmdUI* pCmdUI) {
    pCmdUI->SetCheck(m_protectionOn);
}

void CVennixView::OnUpdateCom1(CCmdUI* pCmdUI) {
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(m_checkCom1);
}

void CVennixView::OnUpdateCom2(CCmdUI* pCmdUI) {
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(m_checkCom2);
}

void CVennixView::OnUpdateBaud9600(CCmdUI* pCmdUI) {
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(m_check9600);
}

void CVennixView::OnUpdateBaud2400(CCmdUI* pCmdUI) {
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(m_check2400);
}

void CVennixView::OnUpdateBaud1200(CCmdUI* pCmdUI) {
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(m_check1200);
}

BOOL CVennixView::OpenPortAt(int baudIndex) {
    int retries = 0;
    while (!Port().Open(m_portIndex, baudIndex, kParityNone, kByteSize8, kStopBits1)) {
        // A port left open by an earlier command fails the first open; the close
        // lets the next one succeed.
        Port().Close();
        if (++retries > kMaxOpenRetries) {
            // The reason (missing, permission, busy...) goes beside the message.
            AfxMessageBox(m_portIndex == 0 ? "Fail to open communication port 1! Please try again."
                                           : "Fail to open communication port 2! Please try again.",
                          MB_OK, m_pPort == &m_port ? m_port.OpenError() : std::string());
            m_lastResult = FlashResult::PortFailed;
            return FALSE;
        }
    }
    return TRUE;
}

BOOL CVennixView::OpenPortWithRetry() {
    return OpenPortAt(m_baudIndex);
}

void CVennixView::RunHandshake() {
    m_handshakeDlg.SetView(this);
    m_handshakeDlg.DoModal();
}

BOOL CVennixView::HandshakeNormal() {
    if (!OpenPortWithRetry())
        return FALSE;
    m_handshakeDlg.m_acknowledged = 0;
    RunHandshake();
    if (m_handshakeDlg.m_acknowledged != 1) {
        RunHandshake();
        if (m_handshakeDlg.m_acknowledged != 1) {
            m_lastResult = FlashResult::HandshakeFailed;
            return FALSE;
        }
    }
    if (m_handshakeDlg.m_accepted != 1) {
        m_lastResult = FlashResult::HandshakeFailed;
        return FALSE;
    }
    return TRUE;
}

BOOL CVennixView::HandshakeError() {
    if (!OpenPortWithRetry())
        return FALSE;
    m_handshakeDlg.m_acknowledged = 0;
    RunHandshake();
    if (m_handshakeDlg.m_acknowledged == 1 && m_handshakeDlg.m_accepted == 1)
        return TRUE;
    m_lastResult = FlashResult::HandshakeFailed;
    return FALSE;
}

void CVennixView::StartTransfer() {
    // The data phase always runs at 9600 baud, whatever rate the handshake used.
    if (!OpenPortAt(kBaud9600))
        return;
    m_transferDlg.SetView(this);
    m_transferDlg.DoModal();
    m_lastResult = m_transferDlg.m_result;
    // A unit that resets after the end packet drops the line: only a failed transfer
    // has the line to blame.
    if (m_pPort == &m_port && m_lastResult != FlashResult::Completed)
        m_lineError = m_port.LineError();
    Port().Close();
}

std::int32_t CVennixView::LoadImage(const std::string& path) {
    return ::LoadImage(path, m_pImage);
}
