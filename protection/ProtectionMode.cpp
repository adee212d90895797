#include "protection/ProtectionMode.h"

#include "image/ProtectFilter.h"
#include "platform/MessageBox.h"
#include "protection/Password.h"
#include "protection/PasswordDlg.h"

void RunProtectionCommand(int& protectionOn, CPasswordDlg& passwordDlg) {
    if (protectionOn != 0) {
        if (passwordDlg.DoModal() != IDOK)
            return;
        if (passwordDlg.m_password == kPassword) {
            protectionOn = 0;
            g_protectFilter = 0;
            AfxMessageBox("Declassify the protection mode!", MB_ICONINFORMATION);
        } else {
            AfxMessageBox("Error password!", MB_ICONSTOP);
        }
        return;
    }
    if (AfxMessageBox("Are you sure you will start protection mode?", MB_OKCANCEL) == IDOK)
        protectionOn = 1;
}
