// vennix-unit-sim: the UPS controller's loader simulated on a pseudo-terminal, for
// end-to-end tests, demonstrations and training. All behaviour lives in the
// vennix_unit_sim library; this file reads the command line and turns SIGTERM, SIGINT
// and SIGHUP into a readable descriptor.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"
#include "sim/SimOptions.h"
#include "sim/SimRunner.h"

int main(int argc, char** argv) {
    const SimCommandLine cl = ParseSimCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (cl.help) {
        std::cout << SimHelpText();
        return 0;
    }
    if (cl.version) {
        std::cout << "vennix-unit-sim " PROJECT_VERSION "\n";
        return 0;
    }
    if (!cl.error.empty()) {
        std::cerr << "vennix-unit-sim: " << cl.error << "\nTry 'vennix-unit-sim --help'.\n";
        return static_cast<int>(SimExit::Usage);
    }

    ::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    ::sigemptyset(&stopSignals);
    ::sigaddset(&stopSignals, SIGTERM);
    ::sigaddset(&stopSignals, SIGINT);
    ::sigaddset(&stopSignals, SIGHUP);
    UniqueFd stopFd;
    if (::sigprocmask(SIG_BLOCK, &stopSignals, nullptr) == 0)
        stopFd.Reset(::signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!stopFd.Valid()) {
        std::cerr << "vennix-unit-sim: cannot catch the stop signals\n";
        return static_cast<int>(SimExit::Failure);
    }
    auto describeStop = [&stopFd]() -> std::string {
        signalfd_siginfo info{};
        if (::read(stopFd.Get(), &info, sizeof info) != sizeof info)
            return "a signal";
        switch (info.ssi_signo) {
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "signal " + std::to_string(info.ssi_signo);
        }
    };
    return static_cast<int>(RunSimulator(cl.options, std::cout, stopFd.Get(), describeStop));
}
