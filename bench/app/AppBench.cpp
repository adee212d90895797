// vennix-app-bench: measurements of the desktop application for bench/app/run.sh.
//   startup vennix|bare   time from VENNIX_BENCH_T0 (CLOCK_MONOTONIC ns, taken by the
//                         launcher just before it started this process) to the end of
//                         the main window's first paint, and the resident memory then.
//                         "bare" is a QMainWindow with the same menu bar and tool bar
//                         (the same texts and SVG images) and an empty central widget.
//   stall TTY FILE.s2     the window on COM1 = TTY with FILE.s2 opened runs "Flash on
//                         normal"; a 5 ms heartbeat timer measures the longest time the
//                         event loop did not answer, and the port is wrapped to time
//                         each write (the likely cause).
// Prints key=value lines.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/DesktopHosts.h"
#include "app/Images.h"
#include "app/MainFrame.h"
#include "app/VennixApp.h"
#include "platform/Resource.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSinceLaunch() {
    const char* t0 = std::getenv("VENNIX_BENCH_T0");
    const auto now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
            .count();
    return t0 ? (now - std::atoll(t0)) / 1e6 : -1.0;
}

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = -1;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            break;
        }
        status.ignore(1 << 12, '\n');
    }
    return value;
}

// Reports the end of `window`'s first paint and quits.
class FirstPaint : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            // After this paint event has been handled and flushed.
            QTimer::singleShot(0, [] {
                std::printf("first_paint_ms=%.2f\nrss_kb=%ld\n", MsSinceLaunch(), ResidentKb());
                QApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    bool m_done = false;
};

// The bare window: the same bars, built the same way, no shell behind them.
void BuildBareWindow(QMainWindow& window) {
    const char* menus[][4] = {
        {"&File", "&Open...      Ctrl+O", "E&xit           Ctrl+x", nullptr},
        {"&Protection", "&On     Ctrl+P", nullptr, nullptr},
        {"&Motion", "&Flash on normal     Ctrl+I", "&Flash on error     Ctrl+T", nullptr},
        {"&Port", "&COM1 Ctrl+1", "C&OM2 Ctrl+2", nullptr},
        {"&Baud", "&9600 Ctrl+9", "&2400 Ctrl+4", "&1200 ctrl+0"},
        {"&About", "&About Vennix...", nullptr, nullptr}};
    for (const auto& m : menus) {
        QMenu* menu = window.menuBar()->addMenu(QString::fromLatin1(m[0]));
        for (int i = 1; i < 4 && m[i]; ++i)
            menu->addAction(QString::fromLatin1(m[i]))->setCheckable(true);
    }
    auto* bar = window.addToolBar(QStringLiteral("bar"));
    bar->setIconSize(kToolBarImageSize);
    for (int id : {ID_FILE_OPEN, 0, ID_PROTECTION, 0, ID_FLASH_NORMAL, ID_FLASH_ERROR, 0,
                   ID_PORT_COM1, ID_PORT_COM2, ID_BAUD_9600, ID_BAUD_2400, ID_BAUD_1200}) {
        if (id == 0)
            bar->addSeparator();
        else
            bar->addAction(ToolBarIcon(id), QString());
    }
    window.setCentralWidget(new QWidget);
    window.statusBar()->showMessage(QStringLiteral("Ready"));
}

// The port behind the view, timing every write.
class TimedPort : public PortDevice {
  public:
    explicit TimedPort(PortDevice& port) : m_port(port) {}
    int Open(int port, int baud, int parity, int byteSize, int stopBits) override {
        return m_port.Open(port, baud, parity, byteSize, stopBits);
    }
    void Close() override { m_port.Close(); }
    void ResetReceive() override { m_port.ResetReceive(); }
    int Read(std::uint8_t* dst, int max) override { return m_port.Read(dst, max); }
    int Write(const std::uint8_t* buf, int n) override {
        const auto start = Clock::now();
        const int written = m_port.Write(buf, n);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (ms > m_longestWriteMs) {
            m_longestWriteMs = ms;
            m_longestWriteBytes = n;
        }
        return written;
    }

    double m_longestWriteMs = 0;
    int m_longestWriteBytes = 0;

  private:
    PortDevice& m_port;
};

int Startup(const std::string& which) {
    FirstPaint firstPaint;
    if (which == "bare") {
        QMainWindow window;
        BuildBareWindow(window);
        window.installEventFilter(&firstPaint);
        window.show();
        return QApplication::exec();
    }
    DesktopHosts hosts;
    CVennixApp app;
    // Installed before the window shows (InitInstance shows and paints it).
    QApplication::instance()->installEventFilter(&firstPaint);
    if (!app.InitInstance({}))
        return 1;
    return QApplication::exec();
}

int Stall(const QString& tty, const QString& file) {
    DesktopHosts hosts;
    CVennixApp app;
    if (!app.InitInstance({QStringLiteral("--com1"), tty, file}))
        return 1;
    TimedPort port(app.View().m_port);
    app.View().SetPort(&port);

    // The heartbeat: the longest gap between two of its ticks is the longest stall.
    QElapsedTimer sinceTick;
    double longestGapMs = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(5);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longestGapMs = std::max(longestGapMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    // The closing message ("Transmittance completed!" or a failure) is answered OK.
    std::string message;
    QTimer answer;
    answer.setInterval(50);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            message = box->text().toStdString();
            box->button(QMessageBox::Ok)->click();
        }
    });
    QTimer::singleShot(200, [&] {
        sinceTick.start();
        heartbeat.start();
        answer.start();
        app.MainFrame()->OnCommand(ID_FLASH_NORMAL);
        heartbeat.stop();
        QApplication::quit();
    });
    const int status = QApplication::exec();
    app.View().SetPort(nullptr);
    std::printf("message=%s\nlongest_stall_ms=%.1f\nlongest_write_ms=%.1f\n"
                "longest_write_bytes=%d\n",
                message.c_str(), longestGapMs, port.m_longestWriteMs, port.m_longestWriteBytes);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args[1] == "startup")
        return Startup(args[2].toStdString());
    if (args.size() == 4 && args[1] == "stall")
        return Stall(args[2], args[3]);
    std::fputs("usage: vennix-app-bench startup vennix|bare\n"
               "       vennix-app-bench stall TTY FILE.s2\n",
               stderr);
    return 2;
}
