/*
 * Builds the password dialog from a fixed template whose default button is IDC_STOP, so both the
 * OK button and Enter reach OnPasswordOk; the typed text lands in m_password only there, just
 * before the dialog ends with IDOK.
 */
#include "protection/PasswordDlg.h"

#include "platform/MessageBox.h"
#include "platform/Resource.h"

namespace {
const DialogTemplate kPasswordTemplate{
    IDD_PASSWORD,
    "Password",
    183,
    58,
    true,
    {
        {ControlTemplate::Kind::Password, IDC_PASSWORD, "", 15, 14, 152, 13,
         ControlTemplate::Align::Left, true},
        {ControlTemplate::Kind::Button, IDC_STOP, "OK", 112, 37, 50, 14,
         ControlTemplate::Align::Left, true},
    },
    {"MS Sans Serif", 8},
    IDC_STOP}; // drawn as the default: Enter ends it with the typed text, as OK does
} // namespace

CPasswordDlg::CPasswordDlg() : CDialog(kPasswordTemplate) {}

BOOL CPasswordDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Clearing before UpdateData(FALSE) pushes an empty box, so a reused dialog never shows the
    // last prompt's text.
    m_password.clear();
    UpdateData(FALSE);
    return TRUE;
}

void CPasswordDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_PASSWORD, m_password);
}

BOOL CPasswordDlg::OnCommand(int nID) {
    if (nID != IDC_STOP)
        return CDialog::OnCommand(nID);
    OnPasswordOk();
    return TRUE;
}

void CPasswordDlg::OnPasswordOk() {
    UpdateData(TRUE);
    EndDialog(IDOK);
}
