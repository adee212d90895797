// The handshake: the modal "Please wait a moment..." dialog that puts the unit
// into its loader. It sends the entry command, then looks once a second for the
// unit's three-letter answer and gives up after 20 seconds. The view's flash
// commands run it once or twice and read m_acknowledged and m_accepted after it.
#pragma once

#include <string>

#include "platform/Dialog.h"

class CVennixView;

// What the reply accumulated so far means.
enum class ReplyClass {
    Waiting,      // fewer than 3 bytes, or 3 bytes that are not "ACK": keep polling
    Acknowledged, // exactly "ACK": the only answer that lets a transfer start
    Accepted,     // "ACK" and more bytes behind it: closes quietly, not acknowledged
    Refused,      // "NAK" and more bytes behind it
    Wrong,        // 4 bytes or more beginning with anything else
};

// Classifies an accumulated reply; exact and case-sensitive.
ReplyClass ClassifyReply(const std::string& reply);

class CHandshakeDlg : public CDialog {
  public:
    CHandshakeDlg();
    ~CHandshakeDlg() override;

    // The view whose port the next run uses; call before every run.
    void SetView(CVennixView* pView) { m_pView = pView; }

    // Start of a run: resets the port's input, sends "KX64\r" unless the last run
    // saw an exact "ACK", shows "Processing... 0" and arms timer 0 (1000 ms).
    BOOL OnInitDialog() override;
    // Timer 0: counts the tick and shows it, closes the run one tick after the reply
    // was accepted, and times out at the 21st tick with "Process over time!...".
    void OnTimer(unsigned nIDEvent) override;
    // Reads what has arrived (at most 8 bytes, up to a zero byte), adds it to
    // m_reply and acts on its class; may show "Response failure!..." or
    // "Response error!" and end the run.
    void CheckReply();

    std::string m_reply;
    int m_accepted = 0;
    // Set on an exact "ACK"; only the view clears it. While it is 1 a run sends no
    // entry command.
    int m_acknowledged = 0;
    int m_ticks = 0;
    CVennixView* m_pView = nullptr;
    std::string m_status; // shown in IDC_STATUS_TEXT

    // Binds m_status to IDC_STATUS_TEXT.
    void DoDataExchange(CDataExchange* pDX) override;
};
