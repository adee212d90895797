// The transfer engine: the modal "Transmitting ..." dialog that sends the packet
// image (tmp.bin, loaded through the view) to the unit's loader after a good
// handshake. It writes the vector page packet, then one image packet per send tick,
// gathers each packet's echo at poll ticks, compares it, retransmits on a mismatch
// (3 times per transfer), shows the progress, and closes a good transfer with the
// end packet. Every echoed byte goes to the receive log Recv.txt. Driven only by
// its three timers and the STOP button; every end goes through Finish, once.
// The view runs it with SetView and DoModal.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "flash/FlashResult.h"
#include "flash/LogFile.h"
#include "flash/Packets.h"
#include "platform/Dialog.h"

class CVennixView;

// 1 from the writing of the vector page packet until the first send tick, which
// drops whatever the unit answered to that packet.
extern std::uint8_t g_firstPacketPending;

// The message for an image with the fault `fault` (from PacketImageFault).
std::string MalformedImageMessage(const std::string& fault);

// Shown instead of "Transmittance completed!" when the end packet did not go out whole.
inline constexpr const char* kEndPacketFailedMessage =
    "Fail to send the end packet! The unit may not have finished.";

class CTransferDlg : public CDialog {
  public:
    CTransferDlg();
    ~CTransferDlg() override;

    // Hands the view over for the next run (its port and image) and forgets the
    // log of an earlier run. Call before every run.
    void SetView(CVennixView* pView);

    // Starts the transfer: loads "tmp.bin", refuses an image that is not well
    // formed (a message of our own), creates Recv.txt, writes the vector page
    // packet and arms the send timer. Ends at once, sending nothing, when the image
    // is empty, unreadable or malformed or the log cannot be built. Returns TRUE.
    BOOL OnInitDialog() override;
    // Timer 0 sends the next packet, timer 1 gathers and checks its echo, timer 2
    // ends a transfer whose echo did not come ("Time out! Stop transmitting" below
    // 99 percent). May show "Feedback data error!", and after the last echo either
    // "Transmittance completed!" or, when the end packet did not go out whole,
    // kEndPacketFailedMessage.
    void OnTimer(unsigned nIDEvent) override;
    // IDC_STOP: the STOP button.
    BOOL OnCommand(int nID) override;
    // Escape and Enter are STOP requests too: the transfer only ends through the
    // stop question or its own steps.
    void OnCancel() override;
    void OnOK() override;
    // STOP: asks the stop question at the next send or poll tick.
    void OnStop();
    // Asks "Are you sure you will stop transmitting?" when STOP was pressed; true
    // when the transfer has ended (the user confirmed, or it ended while the
    // question was open).
    bool ConfirmStop();
    // Ends the transfer and the dialog: releases the image, closes the log, resets
    // the progress and shows "0 %". Only the first call of a run acts.
    void Finish();

    // The receive log. OpenLog creates Recv.txt and writes the first label; on a
    // failure it shows "Fail to build Recv.txt file!" and returns FALSE.
    BOOL OpenLog();
    // Logs `n` bytes in hexadecimal, 16 to a line under a label with the running
    // count; on a failure shows "Fail to write Recv.txt file!", logs none of the
    // rest and returns false.
    bool WriteLog(const std::uint8_t* bytes, int n);
    // Closes the log; on a failure shows "Fail to close Recv.txt file!".
    void CloseLog();

    // Binds IDC_PROGRESS to m_progress and IDC_PERCENT to m_strPercent.
    void DoDataExchange(CDataExchange* pDX) override;

    int m_bLastSent = 0;
    std::array<std::uint8_t, kMaxPacketData> m_echo{};
    std::int32_t m_nRetries = 0;
    std::int32_t m_nDataLen = 0;
    std::array<std::uint8_t, kMaxPacketData> m_dataCopy{};
    std::int32_t m_nLogCount = 0;
    std::unique_ptr<LogFile> m_pLog;
    std::int32_t m_nReceived = 0;
    std::int32_t m_nExpected = 0;
    int m_bStopRequest = 0;
    const std::uint8_t* m_pNext = nullptr;
    double m_total = 0;
    double m_sent = 0;
    CVennixView* m_pView = nullptr;
    CProgressCtrl m_progress;
    std::string m_strPercent;

    // How the last run ended: NoImage when nothing was sent, else
    // TransferFailed, LastEchoMissing, Stopped or Completed; None when the run never
    // started.
    FlashResult m_result = FlashResult::None;

  protected:
    // Creates the log's file; tests put a file in that fails on demand.
    virtual std::unique_ptr<LogFile> CreateLog();

  private:
    void SendNext();
    void CheckEcho();
    void TimeOut();
    // Writes to the view's port unless the run has ended; true when all `n` bytes
    // went out.
    bool WritePort(const std::uint8_t* bytes, int n);

    bool m_bEnded = true; // Finish has run in this run (or no run yet)
};
