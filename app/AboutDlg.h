// The About box (template 100): icon 128, the version line, OK and the four steps of
// a flash. CVennixApp::OnAppAbout runs it modally on the installed dialog host; OK,
// Enter and Esc close it (the dialog base's OnOK and OnCancel).
#pragma once

#include "platform/Dialog.h"

// The 9-point Chinese system font of templates 100 (the About box) and 101 (the
// view's form); the host falls back to the desktop's font where it is missing.
inline constexpr DialogFont kShellDialogFont{"Noto Sans CJK SC", 9};

// The version line of the About box; `vennix --version` prints it too.
inline constexpr const char* kVersionLine = "Vennix English Version 3.2H.041101";

// Template 100, for the host that draws it and for tests.
const DialogTemplate& AboutTemplate();

class CAboutDlg : public CDialog {
  public:
    CAboutDlg() : CDialog(AboutTemplate()) {}
};
