// Helpers for the simulator's tests: the host's end of the line, srec_info's ranges,
// and waiting for a line in the simulator's report file. Every wait here is poll()
// with a deadline; nothing sleeps.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"
#include "sim/UnitMemory.h"
#include "support/Bytes.h"
#include "support/Deadline.h"
#include "support/FdLine.h"
#include "support/Files.h"

namespace simtest {

using Clock = std::chrono::steady_clock;

// The "Data:" ranges that srec_info prints, first and last address of each.
inline std::vector<UnitMemory::Range> SrecInfoRanges(const std::string& info) {
    std::vector<UnitMemory::Range> ranges;
    const std::regex range(R"(([0-9A-Fa-f]+) - ([0-9A-Fa-f]+))");
    for (std::sregex_iterator it(info.begin(), info.end(), range), end; it != end; ++it)
        ranges.push_back({static_cast<std::uint32_t>(std::stoul((*it)[1], nullptr, 16)),
                          static_cast<std::uint32_t>(std::stoul((*it)[2], nullptr, 16))});
    return ranges;
}

// The host's end of the line: the slave side opened raw at a given rate, as the
// host's serial port would.
class HostLine : public FdLine {
  public:
    explicit HostLine(const std::string& path, speed_t speed = B9600)
        : FdLine(UniqueFd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))) {
        termios tio{};
        if (!Valid() || ::tcgetattr(Fd(), &tio) != 0)
            throw std::runtime_error("cannot open " + path);
        ::cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
        ::tcsetattr(Fd(), TCSANOW, &tio);
        ::tcflush(Fd(), TCIOFLUSH);
    }
};

// Waits until the file at `path` contains `text` (watching it with inotify), at
// most `limit`. Returns whether it did.
inline bool WaitForFileText(const std::string& path, const std::string& text,
                            std::chrono::milliseconds limit = kWaitLimit) {
    const auto deadline = Clock::now() + limit;
    UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!watch.Valid() || ::inotify_add_watch(watch.Get(), path.c_str(), IN_MODIFY) < 0)
        return false;
    for (;;) {
        if (ReadFile(path).find(text) != std::string::npos)
            return true;
        pollfd p{watch.Get(), POLLIN, 0};
        if (::poll(&p, 1, MsLeft(deadline)) <= 0)
            return false;
        alignas(inotify_event) char buf[4096];
        while (::read(watch.Get(), buf, sizeof buf) > 0) {
        }
    }
}

} // namespace simtest
