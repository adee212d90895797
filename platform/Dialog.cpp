/*
 * Implements the dialog base by handing every visible effect to the installed DialogHost. DoModal
 * marks the dialog running, presets the result to IDCANCEL and blocks in the host's RunModal until
 * EndDialog clears the flag and tells the host. UpdateData wraps the dialog in a CDataExchange and
 * runs DoDataExchange, where DDX_Text moves a string between member and host and DDX_Control binds
 * a progress bar to its dialog and control id.
 */
#include "platform/Dialog.h"

#include "platform/DialogHost.h"
#include "platform/MessageBox.h"

void DDX_Text(CDataExchange* pDX, int nIDC, std::string& value) {
    DialogHost& host = GetDialogHost();
    if (pDX->m_bSaveAndValidate)
        value = host.GetText(*pDX->m_pDlgWnd, nIDC);
    else
        host.SetText(*pDX->m_pDlgWnd, nIDC, value);
}

void DDX_Control(CDataExchange* pDX, int nIDC, CProgressCtrl& control) {
    control.m_pDlg = pDX->m_pDlgWnd;
    control.m_id = nIDC;
}

void CProgressCtrl::SetRange(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
    Show();
}

void CProgressCtrl::SetPos(int pos) {
    m_pos = pos;
    Show();
}

void CProgressCtrl::Show() const {
    // An unbound progress bar, or one whose dialog is not running, only keeps its values; the host
    // hears of them at the next SetRange or SetPos while the dialog runs.
    if (m_pDlg && m_pDlg->IsRunning())
        GetDialogHost().SetProgress(*m_pDlg, m_id, m_lower, m_upper, m_pos);
}

CDialog::~CDialog() = default;

int CDialog::DoModal() {
    m_bRunning = true;
    m_result = IDCANCEL;
    GetDialogHost().RunModal(*this);
    m_bRunning = false;
    return m_result;
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnTimer(unsigned) {}

void CDialog::OnOK() {
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

BOOL CDialog::OnCommand(int nID) {
    if (nID == IDOK)
        OnOK();
    else if (nID == IDCANCEL)
        OnCancel();
    else
        return FALSE;
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(*this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void CDialog::EndDialog(int result) {
    // A second EndDialog, or one outside DoModal, is ignored: the first result stands and the host
    // is told of the end once.
    if (!m_bRunning)
        return;
    m_result = result;
    m_bRunning = false;
    GetDialogHost().DialogEnded(*this);
}

unsigned CDialog::SetTimer(unsigned id, unsigned elapseMs) {
    if (m_bRunning)
        GetDialogHost().SetTimer(*this, id, elapseMs);
    return id;
}

BOOL CDialog::KillTimer(unsigned id) {
    GetDialogHost().KillTimer(*this, id);
    return TRUE;
}
