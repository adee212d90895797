// The view: controller of a flash run. It holds the link settings picked from the
// Port and Baud commands, the protection mode, the serial port and the three modal
// dialogs, and carries out the flash commands: open the port (with retries), run
// the handshake once or twice, re-open the port at 9600 baud, run the transfer,
// close the port. The desktop's menus, tool bar and accelerators and the command
// line call its commands; the dialogs receive it through SetView before every run
// and reach the port and the image only through it.
#pragma once

#include <cstdint>
#include <string>

#include "flash/FlashResult.h"
#include "flash/HandshakeDlg.h"
#include "flash/TransferDlg.h"
#include "image/ImageLock.h"
#include "image/LoadImage.h"
#include "platform/CmdUI.h"
#include "protection/PasswordDlg.h"
#include "serial/PortIo.h"
#include "serial/SerialPort.h"

class CVennixView {
  public:
    CVennixView();
    // Closes the port if a failed handshake left it open.
    ~CVennixView();
    CVennixView(const CVennixView&) = delete;
    CVennixView& operator=(const CVennixView&) = delete;

    // Routes a command id to its handler; false for an id the view does not handle.
    bool OnCommand(int id);
    // Fills `pCmdUI` with the state of command `id`; false for an id the view does
    // not handle.
    bool OnUpdateCommandUI(int id, CCmdUI* pCmdUI);

    // Commands. The flash commands first take the directory's image lock (refused:
    // "Another Vennix is using this directory ...") and check tmp.bin and Recv.txt
    // as the transfer would ("Read BIN file data error!", the malformed image's
    // message, "Fail to build Recv.txt file!"); on any of these nothing is opened or
    // sent. Then they may show the port's "Fail to open communication port N!
    // Please try again." and every message of the two dialogs.
    void OnFlashNormal();
    void OnFlashError();
    void OnProtection();
    void OnTogglePort();
    void OnBaud9600();
    void OnBaud2400();
    void OnBaud1200();

    // Update handlers.
    void OnUpdateFlash(CCmdUI* pCmdUI);
    void OnUpdateProtection(CCmdUI* pCmdUI);
    void OnUpdateCom1(CCmdUI* pCmdUI);
    void OnUpdateCom2(CCmdUI* pCmdUI);
    void OnUpdateBaud9600(CCmdUI* pCmdUI);
    void OnUpdateBaud2400(CCmdUI* pCmdUI);
    void OnUpdateBaud1200(CCmdUI* pCmdUI);

    // Opens the port at the selected port and baud rate, 8N1, with up to 6001
    // attempts and a Close after each failure; after the last one shows "Fail to open
    // communication port N! Please try again." Nonzero on success.
    BOOL OpenPortWithRetry();
    // The port open and one or two handshake runs ("Flash on normal" allows a second
    // run after any run without an exact "ACK"). Nonzero when the unit acknowledged.
    BOOL HandshakeNormal();
    BOOL HandshakeError();
    // Re-opens the port at 9600 baud (bounded like OpenPortWithRetry), runs the
    // transfer dialog, closes the port.
    void StartTransfer();

    // Reads the whole packet image file at `path` into m_pImage (replacing what it
    // held) and returns its length; 0 for an empty file, and 0 after a read error,
    // for which it has shown "Read BIN file data error!".
    std::int32_t LoadImage(const std::string& path);

    // The port the flash commands and dialogs use: m_port, or what SetPort put there.
    PortDevice& Port() { return *m_pPort; }
    // Puts `port` (not owned; nullptr restores m_port) behind Port(): a scripted
    // unit in tests.
    void SetPort(PortDevice* port) { m_pPort = port ? port : &m_port; }

    int m_protectionOn = 1;
    CHandshakeDlg m_handshakeDlg;
    CPasswordDlg m_passwordDlg;
    CTransferDlg m_transferDlg;
    ImageBuffer m_pImage;
    SerialPort m_port;
    std::uint8_t m_portIndex = 0;
    std::uint8_t m_baudIndex = 4;
    int m_checkCom1 = 1;
    int m_checkCom2 = 0;
    int m_check9600 = 0;
    int m_check2400 = 1;
    int m_check1200 = 0;

    // How the last flash command ended (our addition for the command line).
    FlashResult m_lastResult = FlashResult::None;
    // The serial line's fault seen at the end of the last transfer; empty when the
    // line was fine (or a test's port stood in for m_port).
    std::string m_lineError;

  private:
    // The flash commands' first step: the image lock (held by `lock` until the
    // command ends), then tmp.bin and Recv.txt checked as the transfer checks them.
    // FALSE, with m_lastResult set and the user told, when the flash must not start.
    BOOL PrepareFlash(ImageLock& lock);
    // Open at `baudIndex` with the bounded retry loop of OpenPortWithRetry.
    BOOL OpenPortAt(int baudIndex);
    // Sets the baud index and moves the check mark to `mark` unless it is there.
    void SelectBaud(std::uint8_t baudIndex, int& mark);
    // Runs the handshake dialog once, with a fresh view reference.
    void RunHandshake();

    PortDevice* m_pPort = &m_port;
};
