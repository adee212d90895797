// `vennix-cli flash`: the view's "Flash on normal" or "Flash on error" command on the
// headless host with the real clock, after opening an S2 file as File > Open does.
// Every SIGINT or SIGTERM during the transfer is the STOP button with the stop
// question answered OK; during the handshake it ends the command. A closed output
// pipe or a hang-up does not end a flash: it goes on to its end without a terminal.
// The command holds the directory's image lock from the S2 file's open to the end.
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/ConsoleDisplay.h"
#include "flash/VennixView.h"
#include "image/ImageLock.h"
#include "image/Packet.h"
#include "image/VennixDoc.h"
#include "platform/HeadlessHost.h"
#include "platform/MessageBox.h"
#include "protection/ProtectionMode.h"
#include "realtime/RealClock.h"
#include "serial/PortDevices.h"

namespace {

RealClock* g_interruptClock = nullptr;

extern "C" void OnInterruptSignal(int) {
    if (g_interruptClock)
        g_interruptClock->Interrupt();
}

extern "C" void OnHangUpSignal(int) {
    ConsoleDisplay::HangUp();
}

// For as long as it lives: SIGINT and SIGTERM wake the clock's wait (each of them,
// however many), SIGHUP silences the display. SIGPIPE is ignored from then on, to
// the process's end: a failed write says so itself, also at the final flush.
class FlashSignals {
  public:
    explicit FlashSignals(RealClock& clock) {
        g_interruptClock = &clock;
        Install(SIGINT, OnInterruptSignal, m_oldInt);
        Install(SIGTERM, OnInterruptSignal, m_oldTerm);
        Install(SIGHUP, OnHangUpSignal, m_oldHup);
        ::signal(SIGPIPE, SIG_IGN);
    }
    ~FlashSignals() {
        sigaction(SIGINT, &m_oldInt, nullptr);
        sigaction(SIGTERM, &m_oldTerm, nullptr);
        sigaction(SIGHUP, &m_oldHup, nullptr);
        g_interruptClock = nullptr;
    }
    FlashSignals(const FlashSignals&) = delete;
    FlashSignals& operator=(const FlashSignals&) = delete;

  private:
    static void Install(int sig, void (*handler)(int), struct sigaction& old) {
        struct sigaction sa {};
        sa.sa_handler = handler;
        sa.sa_flags = SA_RESTART;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, &old);
    }

    struct sigaction m_oldInt {};
    struct sigaction m_oldTerm {};
    struct sigaction m_oldHup {};
};

struct FlashOptions {
    bool normal = true;
    std::string port = "COM1";
    std::string baud = "2400";
    const std::string* password = nullptr;
    std::string path;
    std::string dir;
    bool help = false;
};

// Reads the options; "" when they are good, else what is wrong.
std::string ParseFlashOptions(const std::vector<std::string>& args, FlashOptions& o) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool takesValue = a == "--port" || a == "--baud" || a == "--password" || a == "--dir";
        if (takesValue && i + 1 >= args.size())
            return a + " needs a value";
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--normal") {
            o.normal = true;
        } else if (a == "--error") {
            o.normal = false;
        } else if (a == "--port") {
            o.port = args[++i];
            if (o.port != "COM1" && o.port != "COM2")
                return "--port takes COM1 or COM2, not '" + o.port + "'";
        } else if (a == "--baud") {
            o.baud = args[++i];
            if (o.baud != "9600" && o.baud != "2400" && o.baud != "1200")
                return "--baud takes 9600, 2400 or 1200, not '" + o.baud + "'";
        } else if (a == "--password") {
            o.password = &args[++i];
        } else if (a == "--dir") {
            o.dir = args[++i];
        } else if (a.empty() || (a[0] == '-' && a != "-")) {
            return "unknown option '" + a + "'";
        } else if (!o.path.empty()) {
            return "one FILE.s2 at most, not '" + o.path + "' and '" + a + "'";
        } else {
            o.path = a;
        }
    }
    if (o.password && o.path.empty() && !o.help)
        return "--password only acts on the conversion of a FILE.s2; give one";
    return {};
}

int ExitCode(FlashResult result, bool interrupted) {
    switch (result) {
    case FlashResult::Completed:
        return kExitOk;
    case FlashResult::Stopped:
        return kExitStopped;
    case FlashResult::PortFailed:
        return kExitPort;
    case FlashResult::EmptyImage:
    case FlashResult::NoImage:
        return kExitFile;
    case FlashResult::ImageBusy:
        return kExitBusy;
    case FlashResult::HandshakeFailed:
        return interrupted ? kExitStopped : kExitHandshake;
    case FlashResult::None: // Ctrl+C ended the command before the transfer began
        return interrupted ? kExitStopped : kExitTransfer;
    case FlashResult::TransferFailed:
    case FlashResult::LastEchoMissing:
        break;
    }
    return kExitTransfer;
}

// The unit's answer as C text: "ACK\r\n".
std::string Quoted(const std::string& reply) {
    std::string text = "\"";
    for (const char c : reply) {
        if (c == '\r')
            text += "\\r";
        else if (c == '\n')
            text += "\\n";
        else if (c == '"' || c == '\\')
            text += std::string("\\") + c;
        else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
            text += hex;
        } else
            text += c;
    }
    return text + "\"";
}

// The command line's own word on the ends the system leaves without a message, and
// the port's reason behind the system's short ones.
void Explain(const CVennixView& view, bool interrupted, ConsoleDisplay& display) {
    switch (view.m_lastResult) {
    case FlashResult::EmptyImage:
        display.Note("tmp.bin is empty: nothing was sent. Open an S2 file first "
                     "(vennix-cli image FILE.s2).");
        break;
    case FlashResult::PortFailed:
        if (const std::string reason = view.m_port.OpenError(); !reason.empty())
            display.Note(reason);
        break;
    case FlashResult::HandshakeFailed:
        if (interrupted)
            display.Note("interrupted during the handshake: no packet was sent.");
        else if (view.m_handshakeDlg.m_accepted == 1)
            display.Note("the unit answered " + Quoted(view.m_handshakeDlg.m_reply) +
                         ", not exactly \"ACK\": no packet was sent.");
        break;
    case FlashResult::Stopped:
        display.Note("stopped before the end packet: the unit did not get the whole image.");
        break;
    case FlashResult::LastEchoMissing:
        display.Note("the unit did not echo the last packet: the end packet was not sent "
                     "and the transfer may be incomplete.");
        break;
    default:
        break;
    }
    if (!view.m_lineError.empty())
        display.Note(view.m_lineError);
}

// The packets of the directory's tmp.bin, read quietly (the flash has said what was
// wrong with it); 0 when it is not a well-formed image.
int PacketCount() {
    std::error_code error;
    if (!std::filesystem::is_regular_file(kBinImageName, error))
        return 0;
    std::ifstream in(kBinImageName, std::ios::binary);
    if (!in)
        return 0;
    const std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    const auto length = static_cast<std::int32_t>(image.size());
    if (length == 0 || !PacketImageFault(image.data(), length).empty())
        return 0;
    int count = 0;
    for (std::int32_t at = 0; at < length; ++count)
        at += PacketHeader::Decode(image.data() + at).Size();
    return count;
}

// One line per flash, alike in every log, for grep when several units are flashed:
// "summary: file=fw.s2 device=/dev/ttyUSB0 packets=18 retransmissions=0
// duration=27.3s result=completed status=0".
std::string SummaryLine(const std::string& file, const CVennixView& view, std::int64_t durationUs,
                        int status) {
    const char* result = "failed";
    switch (view.m_lastResult) {
    case FlashResult::Completed:
        result = "completed";
        break;
    case FlashResult::Stopped:
        result = "stopped";
        break;
    case FlashResult::ImageBusy:
        result = "busy";
        break;
    case FlashResult::EmptyImage:
    case FlashResult::NoImage:
        result = "image-refused";
        break;
    case FlashResult::PortFailed:
        result = "port-failed";
        break;
    case FlashResult::HandshakeFailed:
        result = "handshake-failed";
        break;
    case FlashResult::None:
    case FlashResult::TransferFailed:
    case FlashResult::LastEchoMissing:
        break;
    }
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.1fs", static_cast<double>(durationUs) / 1e6);
    return "summary: file=" + file + " device=" + PortDevicePath(view.m_portIndex) +
           " packets=" + std::to_string(PacketCount()) +
           " retransmissions=" + std::to_string(view.m_transferDlg.m_nRetries) +
           " duration=" + duration + " result=" + result + " status=" + std::to_string(status);
}

} // namespace

int RunFlashCommand(const std::vector<std::string>& args, std::ostream& out) {
    FlashOptions options;
    if (const std::string error = ParseFlashOptions(args, options); !error.empty())
        return UsageError("flash", error);
    if (options.help) {
        PrintCommandHelp("flash", out);
        return kExitOk;
    }

    if (!options.dir.empty())
        if (const std::string error = EnterWorkDirectory(options.dir, options.path); !error.empty())
            return UsageError("flash", error);
    const std::string file = options.path.empty() ? "tmp.bin" : options.path;

    // From the S2 file's conversion to the transfer's end, no other Vennix touches
    // this directory's image; the open and the flash command nest in this lock.
    ImageLock lock;
    if (!lock.Acquire())
        return kExitBusy;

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
    FlashSignals signals(clock);

    const std::int64_t startUs = clock.NowUs();
    if (options.normal)
        view.OnFlashNormal();
    else
        view.OnFlashError();
    Explain(view, interrupted, display);
    const int status = ExitCode(view.m_lastResult, interrupted);
    display.Line(SummaryLine(file, view, clock.NowUs() - startUs, status));
    return status;
}
