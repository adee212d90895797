// The desktop application as the shell tests start it: a temporary working
// directory (tmp.txt, tmp.bin and Recv.txt land there), the Qt dialog host and
// message boxes installed, and CVennixApp started with a command line.
#pragma once

#include <QApplication>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <ostream>

#include "app/DesktopHosts.h"
#include "app/MainFrame.h"
#include "app/VennixApp.h"
#include "serial/PortDevices.h"
#include "support/TempDir.h"

// Readable QStrings in assertion messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

class ShellRig {
  public:
    ~ShellRig() {
        SetPortDevice(0, "");
        SetPortDevice(1, "");
    }

    // InitInstance with `args`; on success waits until the window is active.
    bool Start(const QStringList& args = {}) {
        if (!m_app.InitInstance(args))
            return false;
        m_hosts.m_prompter.SetMainWindow(Frame());
        Frame()->activateWindow();
        return QTest::qWaitForWindowActive(Frame());
    }

    CMainFrame* Frame() { return m_app.MainFrame(); }
    // The sample firmware that ships with the repo.
    static QString SampleFile() { return QStringLiteral(VENNIX_SOURCE_DIR "/samples/sample.s2"); }

    TempCwd m_cwd;
    DesktopHosts m_hosts;
    CVennixApp m_app;
};
