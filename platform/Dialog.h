// The dialog base: a modal dialog as logic, owning no window. DoModal hands the
// dialog to the installed DialogHost, which calls OnInitDialog, delivers OnTimer(id)
// for the timers armed with SetTimer, shows the values that DoDataExchange binds
// to controls, and returns when the dialog calls EndDialog (through OnOK/OnCancel).
// Timers are periodic until killed, and keep arriving inside nested loops (a
// message box opened from a handler), exactly as window timers do; a dialog that
// has ended gets no further tick.
#pragma once

#include <string>
#include <vector>

#include "platform/Types.h"

// What a host needs to draw a dialog. Positions and sizes are in dialog units of
// the template's font (a quarter of its average character width across, an eighth
// of its height down), so the layout scales with the font the host finds.
struct ControlTemplate {
    enum class Kind { Static, Edit, Password, Button, Progress, Icon };
    enum class Align { Left, Center, Right };
    Kind kind;
    int id;
    const char* text;
    int x, y, cx, cy;
    Align align = Align::Left; // of a static text
    bool tabStop = false;      // Tab visits it; the controls are listed in tab order
    int icon = 0;              // the icon resource an Icon control shows
};

struct DialogFont {
    const char* face = "MS Sans Serif";
    int pointSize = 8;
};

struct DialogTemplate {
    int id;
    const char* caption;
    int cx, cy;
    bool closeBox; // a system menu with a close box
    std::vector<ControlTemplate> controls;
    DialogFont font{};
    int defaultButton = 0; // the button Enter presses; 0: none, Enter is OnOK
};

class CDialog;
class CProgressCtrl;

class CDataExchange {
  public:
    CDataExchange(CDialog& dlg, BOOL bSaveAndValidate)
        : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(&dlg) {}
    BOOL m_bSaveAndValidate; // TRUE: controls -> members; FALSE: members -> controls
    CDialog* m_pDlgWnd;
};

void DDX_Text(CDataExchange* pDX, int nIDC, std::string& value);
void DDX_Control(CDataExchange* pDX, int nIDC, CProgressCtrl& control);

// The progress bar: range and position as the dialog set them; a host that shows
// the dialog is told of every change.
class CProgressCtrl {
  public:
    void SetRange(int lower, int upper);
    void SetPos(int pos);
    int GetPos() const { return m_pos; }
    int GetLower() const { return m_lower; }
    int GetUpper() const { return m_upper; }

  private:
    friend void DDX_Control(CDataExchange*, int, CProgressCtrl&);
    void Show() const;
    CDialog* m_pDlg = nullptr;
    int m_id = 0;
    int m_lower = 0;
    int m_upper = 100;
    int m_pos = 0;
};

class CDialog {
  public:
    explicit CDialog(const DialogTemplate& tmpl) : m_template(tmpl) {}
    virtual ~CDialog();
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // Runs the dialog modally on the installed host; returns IDOK or IDCANCEL
    // as given to EndDialog.
    int DoModal();

    // Framework slots. The base OnInitDialog shows the bound values and returns TRUE;
    // OnOK takes the controls' values into the members and ends with IDOK; OnCancel
    // (also the Escape key) ends with IDCANCEL.
    virtual BOOL OnInitDialog();
    virtual void OnTimer(unsigned nIDEvent);
    virtual void OnOK();
    virtual void OnCancel();
    // A button of the template was clicked (BN_CLICKED, delivered by the host). The
    // base maps IDOK to OnOK and IDCANCEL to OnCancel; returns FALSE for an id that
    // nothing handles.
    virtual BOOL OnCommand(int nID);
    virtual void DoDataExchange(CDataExchange* pDX);

    // FALSE shows the members in the controls; TRUE reads the controls back.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    void EndDialog(int result);
    // Arms (or re-arms) timer `id` with the period `elapseMs`; returns `id`.
    unsigned SetTimer(unsigned id, unsigned elapseMs);
    BOOL KillTimer(unsigned id);

    // True from DoModal's start until EndDialog.
    bool IsRunning() const { return m_bRunning; }
    const DialogTemplate& Template() const { return m_template; }

  private:
    const DialogTemplate& m_template;
    bool m_bRunning = false;
    int m_result = 0;
};
