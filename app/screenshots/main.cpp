// vennix-screenshots: renders the main window and the About box into PNG files for
// the README (scripts/screenshots runs it under Xvfb). The window is the real one:
// the shell's CVennixApp started with a file, as a technician would see it.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPainter>
#include <QTimer>
#include <cstdio>

#include "app/AboutDlg.h"
#include "app/DesktopHosts.h"
#include "app/MainFrame.h"
#include "app/VennixApp.h"
#include "platform/MessageBox.h"

namespace {

// The window as a window manager would frame it (a bare X server draws no frames): a
// caption bar with the icon, the title and the window's own boxes (minimise and
// close for the main window, close for the About box) above the window's pixels.
QImage Framed(QWidget& window) {
    const QPixmap client = window.grab();
    QFont font = window.font();
    font.setBold(true);
    const int bar = QFontMetrics(font).height() + 8;
    QImage image(client.width() + 2, client.height() + bar + 1, QImage::Format_RGB32);
    const QPalette palette = window.palette();
    image.fill(palette.color(QPalette::Dark));
    QPainter painter(&image);
    painter.fillRect(1, 0, client.width(), bar, palette.color(QPalette::Highlight));
    int left = 8;
    if (!window.windowIcon().isNull() && window.isWindow() && !qobject_cast<QDialog*>(&window)) {
        painter.drawPixmap(left, (bar - 16) / 2, window.windowIcon().pixmap(16, 16));
        left += 22;
    }
    painter.setFont(font);
    painter.setPen(palette.color(QPalette::HighlightedText));
    painter.drawText(QRect(left, 0, client.width() - left, bar), Qt::AlignVCenter | Qt::AlignLeft,
                     window.windowTitle());
    QString boxes = QStringLiteral("\u2715");
    if (window.windowFlags() & Qt::WindowMinimizeButtonHint)
        boxes.prepend(QStringLiteral("\u2013   "));
    painter.drawText(QRect(1, 0, client.width() - 8, bar), Qt::AlignVCenter | Qt::AlignRight,
                     boxes);
    painter.drawPixmap(1, bar, client);
    return image;
}

bool Save(QWidget& widget, const QString& path) {
    const bool saved = Framed(widget).save(path);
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
    DesktopHosts hosts;

    CVennixApp app;
    if (!app.InitInstance({args[2]}))
        return 1;
    QApplication::processEvents();
    bool ok = Save(*app.MainFrame(), out.filePath(QStringLiteral("main-window.png")));

    // The About box: grabbed once it shows, then closed with OK as a user would.
    hosts.m_host.m_onShow = [&](CDialog& dlg, QDialog& window) {
        QTimer::singleShot(100, &window, [&] {
            ok = Save(window, out.filePath(QStringLiteral("about.png"))) && ok;
            dlg.OnCommand(IDOK);
        });
    };
    app.OnAppAbout();
    app.ExitInstance();
    return ok ? 0 : 1;
}
