// vennix-dialog-shots OUTDIR: renders the handshake, transfer (mid-run, and its stop
// question) and password dialogs as the desktop shows them into PNG files, for the
// README (scripts/screenshots runs it under Xvfb). The dialogs are the core's own,
// run on the Qt host against a loader that answers at once; each picture gets a
// drawn caption bar, since a bare X server has no window manager to draw one.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "LoaderUnit.h"
#include "app/host/QtDialogHost.h"
#include "app/host/QtPrompter.h"
#include "app/screenshots/FramedShot.h"
#include "flash/VennixView.h"
#include "platform/Resource.h"
#include "support/Files.h"

namespace {

class Shots {
  public:
    explicit Shots(const QDir& out) : m_out(out) {}

    void Save(QWidget& window, const char* name) {
        const QString path = m_out.filePath(QString::fromUtf8(name) + ".png");
        const bool saved = FramedShot(window).save(path);
        std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "wrote" : "could not write",
                     qPrintable(path));
        m_ok = m_ok && saved;
    }
    // Calls `action` once `ready` holds, looking every 20 ms; gives up (and fails)
    // after 10 s so a run under a broken display cannot hang.
    void When(std::function<bool()> ready, std::function<void()> action) {
        auto timer = std::make_unique<QTimer>();
        QTimer* t = timer.get();
        auto waited = std::make_shared<int>(0);
        QObject::connect(t, &QTimer::timeout, t, [this, t, ready, action, waited] {
            if ((*waited += 20) > 10000) {
                std::fputs("vennix-dialog-shots: a dialog did not reach its state\n", stderr);
                m_ok = false;
                t->stop();
                if (QWidget* modal = QApplication::activeModalWidget())
                    modal->close();
                return;
            }
            if (!ready())
                return;
            t->stop();
            action();
        });
        t->start(20);
        m_timers.push_back(std::move(timer));
    }
    bool Ok() const { return m_ok; }

  private:
    QDir m_out;
    bool m_ok = true;
    std::vector<std::unique_ptr<QTimer>> m_timers;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fputs("usage: vennix-dialog-shots OUTPUT_DIR\n", stderr);
        return 2;
    }
    const QDir out(QDir(args[1]).absolutePath());
    QTemporaryDir work; // tmp.bin and Recv.txt of the transfer
    if (!work.isValid() || !QDir::setCurrent(work.path())) {
        std::fputs("vennix-dialog-shots: no temporary directory\n", stderr);
        return 1;
    }
    QtDialogHost host;
    ScopedDialogHost installedHost(host);
    QtPrompter prompter;
    ScopedPrompter installedPrompter(prompter);
    LoaderUnit unit;
    CVennixView view;
    view.SetPort(&unit);
    Shots shots(out);

    auto label = [&](CDialog& dlg, int id) {
        auto* l = qobject_cast<QLabel*>(host.Control(dlg, id));
        return l ? l->text() : QString();
    };
    auto shown = [&](CDialog& dlg) {
        QDialog* window = host.Window(dlg);
        return window && window->isVisible();
    };

    // The handshake, counting while the unit stays silent; Esc ends it.
    unit.m_answerEntry = false;
    CHandshakeDlg& handshake = view.m_handshakeDlg;
    shots.When(
        [&] { return shown(handshake) && label(handshake, IDC_STATUS_TEXT) == "Processing... 2"; },
        [&] {
            shots.Save(*host.Window(handshake), "dialog-handshake");
            handshake.OnCancel();
        });
    handshake.SetView(&view);
    handshake.DoModal();

    // The transfer halfway through four packets; then STOP and its question.
    Bytes image;
    for (int i = 0; i < 4; ++i) {
        const Bytes packet = MakePacket(0x8000 + 0x100 * i, 256, static_cast<std::uint8_t>(i));
        image.insert(image.end(), packet.begin(), packet.end());
    }
    WriteFile("tmp.bin", image);
    CTransferDlg& transfer = view.m_transferDlg;
    shots.When([&] { return shown(transfer) && label(transfer, IDC_PERCENT) == "50 %"; },
               [&] {
                   shots.Save(*host.Window(transfer), "dialog-transfer");
                   transfer.OnCommand(IDC_STOP);
                   shots.When(
                       [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
                       [&] {
                           auto* box =
                               qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                           shots.Save(*box, "dialog-transfer-stop");
                           box->button(QMessageBox::Ok)->click();
                       });
               });
    transfer.SetView(&view);
    transfer.DoModal();

    // The password, typed and masked.
    CPasswordDlg& password = view.m_passwordDlg;
    shots.When([&] { return shown(password); },
               [&] {
                   if (auto* edit = qobject_cast<QLineEdit*>(host.Control(password, IDC_PASSWORD)))
                       edit->setText(QStringLiteral("TAVRIK"));
                   shots.Save(*host.Window(password), "dialog-password");
                   password.OnCancel();
               });
    password.DoModal();
    return shots.Ok() ? 0 : 1;
}
