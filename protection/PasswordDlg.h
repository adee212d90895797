// The password dialog of the Protection command: one masked edit box and an OK
// button. The view owns one and reuses it for every prompt; the command reads
// m_password after DoModal returned IDOK.
#pragma once

#include <string>

#include "platform/Dialog.h"

class CPasswordDlg : public CDialog {
  public:
    CPasswordDlg();

    // Empties the edit box at every open.
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    // The OK button (IDC_STOP) goes to OnPasswordOk; Enter and Escape as the base.
    BOOL OnCommand(int nID) override;
    // Takes the typed text into m_password and ends with IDOK.
    void OnPasswordOk();

    std::string m_password;
};
