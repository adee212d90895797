// Measures the serial port where a technician would notice it, over a pseudo-terminal:
// the processor time an open but idle port costs (the reader must sleep in poll), and
// the time from a byte written at the far end until Read hands it over.
//   serial_bench [--idle-seconds S] [--samples N]
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/UniqueFd.h"
#include "serial/PortDevices.h"
#include "serial/SerialPort.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds() {
    rusage use{};
    ::getrusage(RUSAGE_SELF, &use);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(use.ru_utime) + seconds(use.ru_stime);
}

double Percentile(const std::vector<double>& sorted, double p) {
    const auto index = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(index, sorted.size() - 1)];
}

} // namespace

int main(int argc, char** argv) {
    double idleSeconds = 3.0;
    int samples = 2000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--idle-seconds" && i + 1 < argc)
            idleSeconds = std::atof(argv[++i]);
        else if (arg == "--samples" && i + 1 < argc)
            samples = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: %s [--idle-seconds S] [--samples N]\n", argv[0]);
            return 2;
        }
    }

    int masterFd = -1;
    int slaveFd = -1;
    if (::openpty(&masterFd, &slaveFd, nullptr, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    UniqueFd master(masterFd);
    SetPortDevice(0, ::ttyname(slaveFd));
    ::close(slaveFd);

    SerialPort port;
    if (port.Open(0, 6, 0, 1, 0) != 1) { // COM1, 9600 baud, 8N1
        std::fprintf(stderr, "serial_bench: cannot open the pseudo-terminal as COM1\n");
        return 1;
    }

    // Idle: the port is open and nothing arrives.
    const double cpuBefore = CpuSeconds();
    const auto wallBefore = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
    const double cpuIdle = CpuSeconds() - cpuBefore;
    const double wallIdle = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    std::printf("idle port: %.2f s open, %.3f ms processor time (%.4f %% of one core)\n", wallIdle,
                cpuIdle * 1e3, 100.0 * cpuIdle / wallIdle);

    // Latency: one byte at a time, Read asked until it returns it. The asking spins
    // (yielding) so that the figure is the port's, not a polling period's.
    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(samples));
    const int warmup = std::min(50, samples);
    for (int i = 0; i < samples + warmup; ++i) {
        const std::uint8_t sent = static_cast<std::uint8_t>(i);
        std::uint8_t got = 0;
        const auto start = Clock::now();
        if (::write(master.Get(), &sent, 1) != 1) {
            std::perror("write");
            return 1;
        }
        while (port.Read(&got, 1) != 1) {
            if (Clock::now() - start > std::chrono::seconds(2)) {
                std::fprintf(stderr, "serial_bench: byte %d never arrived\n", i);
                return 1;
            }
            std::this_thread::yield();
        }
        const auto took = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        if (got != sent) {
            std::fprintf(stderr, "serial_bench: byte %d arrived as %d\n", sent, got);
            return 1;
        }
        if (i >= warmup)
            micros.push_back(took);
    }
    std::sort(micros.begin(), micros.end());
    std::printf("receive latency over %zu bytes: median %.1f us, p99 %.1f us, max %.1f us\n",
                micros.size(), Percentile(micros, 0.5), Percentile(micros, 0.99), micros.back());
    port.Close();
    return 0;
}
