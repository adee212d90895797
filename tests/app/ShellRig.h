// The desktop application as the shell tests start it: a temporary working
// directory (tmp.txt, tmp.bin and Recv.txt land there), the Qt dialog host and
// message boxes installed, and CVennixApp started with a command line.
#pragma once

#include <QApplication>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <ostream>

#include "app/Images.h"
#include "app/MainFrame.h"
#include "app/VennixApp.h"
#include "app/host/QtDialogHost.h"
#include "app/host/QtPrompter.h"
#include "platform/DialogHost.h"
#include "platform/MessageBox.h"
#include "serial/PortDevices.h"
#include "support/TempDir.h"

// Readable QStrings in assertion messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

class ShellRig {
  public:
    ShellRig() { m_host.SetIconSource(ShellIcon); }
    ~ShellRig() {
        SetPortDevice(0, "");
        SetPortDevice(1, "");
    }

    // InitInstance with `args`; on success waits until the window is active.
    bool Start(const QStringList& args = {}) {
        if (!m_app.InitInstance(args))
            return false;
        m_prompter.SetMainWindow(Frame());
        Frame()->activateWindow();
        return QTest::qWaitForWindowActive(Frame());
    }

    CMainFrame* Frame() { return m_app.MainFrame(); }
    // The sample firmware that ships with the repo.
    static QString SampleFile() { return QStringLiteral(VENNIX_SOURCE_DIR "/samples/sample.s2"); }

    TempCwd m_cwd;
    QtDialogHost m_host;
    ScopedDialogHost m_installedHost{m_host};
    QtPrompter m_prompter;
    ScopedPrompter m_installedPrompter{m_prompter};
    CVennixApp m_app;
};
