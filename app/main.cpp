// vennix: the flash tool's window. The dialog host and the message boxes are Qt's;
// everything the window does is the core's (CVennixDoc, CVennixView).
#include <QApplication>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/DesktopHosts.h"
#include "app/MainFrame.h"
#include "app/VennixApp.h"
#include "translations/Translations.h"

int main(int argc, char** argv) {
    // --help and --version need no display: answer them before Qt connects to one.
    if (PrintInfoRequest(ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc))))
        return 0;

    QApplication application(argc, argv);
    ShellTranslations translations; // the shell's texts in the user's language
    translations.Install();
    DesktopHosts hosts;

    CVennixApp app;
    const bool run = app.InitInstance(QCoreApplication::arguments().mid(1));
    if (!run)
        return app.ExitCode();
    hosts.m_prompter.SetMainWindow(app.MainFrame());
    const int status = QApplication::exec();
    app.ExitInstance();
    return status;
}
