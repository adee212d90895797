// vennix-screenshots: renders the main window, the About box and the Devices dialog
// into PNG files for the README (scripts/screenshots runs it under Xvfb). The window is
// the real one: the shell's CVennixApp started with a file and COM2 on a
// pseudo-terminal, as a technician would see it; the dialog lists this machine's ports.
// Under a Chinese locale (LANGUAGE=zh_CN ...) it renders only the window, as
// main-window-zh_CN.png or main-window-zh_TW.png, with the Open prompt in the status bar.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QStatusBar>
#include <QTimer>
#include <cstdio>

#include "app/AboutDlg.h"
#include "app/DesktopHosts.h"
#include "app/MainFrame.h"
#include "app/ShellStrings.h"
#include "app/VennixApp.h"
#include "app/screenshots/FramedShot.h"
#include "platform/MessageBox.h"
#include "platform/Resource.h"
#include "translations/Translations.h"

namespace {

bool Save(QWidget& widget, const QString& path) {
    const bool saved = FramedShot(widget).save(path);
    std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "wrote" : "could not write",
                 qPrintable(path));
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fputs("usage: vennix-screenshots OUTPUT_DIR FILE.s2\n", stderr);
        return 2;
    }
    const QDir out(args[1]);
    ShellTranslations translations;
    const ShellTable table = translations.Install();
    DesktopHosts hosts;

    CVennixApp app;
    if (!app.InitInstance({QStringLiteral("--com2=/dev/pts/3"), args[2]}))
        return 1;
    QApplication::processEvents();
    if (table != ShellTable::English) {
        app.MainFrame()->statusBar()->showMessage(ShellStrings::Prompt(ID_FILE_OPEN));
        QApplication::processEvents();
        const bool saved =
            Save(*app.MainFrame(),
                 out.filePath(QStringLiteral("main-window-%1.png").arg(ShellTableSuffix(table))));
        app.ExitInstance();
        return saved ? 0 : 1;
    }
    bool ok = Save(*app.MainFrame(), out.filePath(QStringLiteral("main-window.png")));

    // The About box: grabbed once it shows, then closed with OK as a user would.
    hosts.m_host.m_onShow = [&](CDialog& dlg, QDialog& window) {
        QTimer::singleShot(100, &window, [&] {
            ok = Save(window, out.filePath(QStringLiteral("about.png"))) && ok;
            dlg.OnCommand(IDOK);
        });
    };
    app.OnAppAbout();

    // Port > Devices: grabbed once it shows, then cancelled, so no setting changes.
    QTimer::singleShot(300, &application, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        ok = modal && Save(*modal, out.filePath(QStringLiteral("devices.png"))) && ok;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    });
    app.OnPortDevices();
    app.ExitInstance();
    return ok ? 0 : 1;
}
