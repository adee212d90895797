// `vennix-cli flash`: the view's "Flash on normal" or "Flash on error" command on the
// headless host with the real clock, after opening an S2 file as File > Open does.
// Ctrl+C during the transfer is the STOP button with the stop question answered OK;
// during the handshake it ends the command.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "cli/Commands.h"
#include "cli/ConsoleDisplay.h"
#include "flash/VennixView.h"
#include "image/VennixDoc.h"
#include "platform/HeadlessHost.h"
#include "platform/MessageBox.h"
#include "protection/ProtectionMode.h"
#include "realtime/RealClock.h"

namespace {

const char* const kUsage =
    "usage: vennix-cli flash [--normal | --error] [--port COM1|COM2] [--baud 9600|2400|1200]\n"
    "                        [--com1 DEVICE] [--com2 DEVICE] [--password TEXT] [FILE.s2]\n";

RealClock* g_interruptClock = nullptr;

extern "C" void OnInterruptSignal(int) {
    if (g_interruptClock)
        g_interruptClock->Interrupt();
}

// Routes SIGINT and SIGTERM to the clock's wait for as long as it lives; a second
// signal has the default effect.
class InterruptToClock {
  public:
    explicit InterruptToClock(RealClock& clock) {
        g_interruptClock = &clock;
        struct sigaction sa {};
        sa.sa_handler = OnInterruptSignal;
        sa.sa_flags = SA_RESETHAND;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &m_oldInt);
        sigaction(SIGTERM, &sa, &m_oldTerm);
    }
    ~InterruptToClock() {
        sigaction(SIGINT, &m_oldInt, nullptr);
        sigaction(SIGTERM, &m_oldTerm, nullptr);
        g_interruptClock = nullptr;
    }
    InterruptToClock(const InterruptToClock&) = delete;
    InterruptToClock& operator=(const InterruptToClock&) = delete;

  private:
    struct sigaction m_oldInt {};
    struct sigaction m_oldTerm {};
};

struct FlashOptions {
    bool normal = true;
    std::string port = "COM1";
    std::string baud = "2400";
    const std::string* password = nullptr;
    std::string path;
};

bool ParseFlashOptions(const std::vector<std::string>& args, FlashOptions& o) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--normal") {
            o.normal = true;
        } else if (a == "--error") {
            o.normal = false;
        } else if (a == "--port" && hasValue) {
            o.port = args[++i];
            if (o.port != "COM1" && o.port != "COM2")
                return false;
        } else if (a == "--baud" && hasValue) {
            o.baud = args[++i];
            if (o.baud != "9600" && o.baud != "2400" && o.baud != "1200")
                return false;
        } else if (a == "--password" && hasValue) {
            o.password = &args[++i];
        } else if (a.empty() || (a[0] == '-' && a != "-") || !o.path.empty()) {
            return false;
        } else {
            o.path = a;
        }
    }
    return true;
}

int ExitCode(FlashResult result, bool interrupted) {
    switch (result) {
    case FlashResult::Completed:
        return kExitOk;
    case FlashResult::Stopped:
        return kExitStopped;
    case FlashResult::PortFailed:
        return kExitPort;
    case FlashResult::NoImage:
        return kExitFile;
    case FlashResult::HandshakeFailed:
        return interrupted ? kExitStopped : kExitHandshake;
    case FlashResult::None: // Ctrl+C ended the command before the transfer began
        return interrupted ? kExitStopped : kExitTransfer;
    case FlashResult::TransferFailed:
        break;
    }
    return kExitTransfer;
}

} // namespace

int RunFlashCommand(const std::vector<std::string>& args, std::ostream&) {
    FlashOptions options;
    if (!ParseFlashOptions(args, options)) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }

    CVennixView view;
    if (options.port == "COM2")
        view.OnTogglePort();
    if (options.baud == "9600")
        view.OnBaud9600();
    else if (options.baud == "1200")
        view.OnBaud1200();

    if (options.password && !EndProtection(*options.password, view.m_protectionOn))
        return kExitUsage;
    if (!options.path.empty()) {
        CVennixDoc doc;
        if (!doc.OnOpenDocument(options.path))
            return kExitFile;
    }

    ConsoleDisplay display(stdout, ::isatty(STDOUT_FILENO) == 1, IDOK);
    ScopedPrompter installedPrompter(display);
    RealClock clock;
    HeadlessHost host(clock);
    ScopedDialogHost installedHost(host);
    display.Attach(host);

    bool interrupted = false;
    host.m_onInterrupt = [&](CDialog& dlg) {
        interrupted = true;
        if (&dlg == &view.m_transferDlg)
            view.m_transferDlg.OnStop(); // the stop question is answered OK
        else
            host.Abort(); // no further handshake run, no transfer
    };
    InterruptToClock routeSignals(clock);

    if (options.normal)
        view.OnFlashNormal();
    else
        view.OnFlashError();
    display.EndLine();
    return ExitCode(view.m_lastResult, interrupted);
}
