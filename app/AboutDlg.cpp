/*
 * Builds the About box's dialog template once and returns that same object on every call. The
 * template holds the application icon, the version line, the OK button and a static block with the
 * four flashing steps. Positions and sizes are in dialog units of the shell dialog font.
 */
#include "app/AboutDlg.h"

#include "platform/MessageBox.h"
#include "platform/Resource.h"

namespace {
constexpr int IDC_STATIC = -1;
// The dialog host resolves this id through ShellIcon, where 128 maps to the application icon.
constexpr int kApplicationIconId = 128;
} // namespace

const DialogTemplate& AboutTemplate() {
    // A function-local static is built on the first call and lives until the program ends, so the
    // returned reference stays valid and every CAboutDlg shares one template.
    static const DialogTemplate tmpl{
        IDD_ABOUTBOX,
        "About Vennix",
        228,
        86,
        true,
        {
            {ControlTemplate::Kind::Icon, IDC_STATIC, "", 14, 13, 20, 20,
             ControlTemplate::Align::Left, false, kApplicationIconId},
            {ControlTemplate::Kind::Static, IDC_STATIC, kVersionLine, 39, 14, 119, 8},
            {ControlTemplate::Kind::Button, IDOK, "OK", 161, 18, 50, 14,
             ControlTemplate::Align::Left, true},
            {ControlTemplate::Kind::Static, IDC_STATIC,
             "Step1: Select COM port and configure it\n"
             "Step2: Open S2 record file  \n"
             "Step3: Click blue arrow to flash on normal mode\n"
             "Step4: Click red arrow to flash if error occurs",
             37, 39, 164, 41},
        },
        kShellDialogFont,
        IDOK,
    };
    return tmpl;
}
