#include "protection/ProtectionMode.h"

#include "image/ProtectFilter.h"
#include "platform/MessageBox.h"
#include "protection/Password.h"
#include "protection/PasswordDlg.h"

bool EndProtection(const std::string& typed, int& protectionOn) {
    if (typed != kPassword) {
        AfxMessageBox("Error password!", MB_ICONSTOP);
        return false;
    }
    protectionOn = 0;
    g_protectFilter = 0;
    return true;
}

void RunProtectionCommand(int& protectionOn, CPasswordDlg& passwordDlg) {
    if (protectionOn != 0) {
        if (passwordDlg.DoModal() == IDOK && EndProtection(passwordDlg.m_password, protectionOn))
            AfxMessageBox("Declassify the protection mode!", MB_ICONINFORMATION);
        return;
    }
    // The filter comes back with the mode: a check mark over an image that still
    // carries the protected window would be a false promise.
    if (AfxMessageBox("Are you sure you will start protection mode?", MB_OKCANCEL) == IDOK) {
        protectionOn = 1;
        g_protectFilter = 1;
    }
}
