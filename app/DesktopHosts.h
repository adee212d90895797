// The desktop's dialog host and message boxes, installed for the life of the object,
// with the shell's icons (icon 128 as every window's icon and the About box's, 129
// for a template that names it). main(), the screenshot tool, the benchmark and the
// tests construct one once QApplication exists.
#pragma once

#include <QApplication>

#include "app/Images.h"
#include "app/host/QtDialogHost.h"
#include "app/host/QtPrompter.h"
#include "platform/DialogHost.h"
#include "platform/MessageBox.h"

class DesktopHosts {
  public:
    DesktopHosts() {
        QApplication::setWindowIcon(ApplicationIcon());
        m_host.SetIconSource(ShellIcon);
    }

    QtDialogHost m_host;
    QtPrompter m_prompter;

  private:
    ScopedDialogHost m_installedHost{m_host};
    ScopedPrompter m_installedPrompter{m_prompter};
};
