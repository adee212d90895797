/*
 * Gives the headless loop a monotonic microsecond clock and a wait that sleeps in ppoll on an
 * eventfd: a timeout means the due time came, a readable eventfd means Interrupt was called.
 */
#include "realtime/RealClock.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <stdexcept>

namespace {
constexpr std::int64_t kForever = INT64_MAX;
}

RealClock::RealClock() : m_wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (!m_wake.Valid())
        throw std::runtime_error("eventfd failed");
}

std::int64_t RealClock::NowUs() const {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

bool RealClock::WaitUntil(std::int64_t dueUs) {
    for (;;) {
        // Now is read again on each pass, so a wait cut by EINTR resumes with only the time left.
        const std::int64_t now = NowUs();
        if (dueUs != kForever && now >= dueUs)
            return true;
        timespec ts{};
        timespec* pts = nullptr;
        if (dueUs != kForever) {
            const std::int64_t left = dueUs - now;
            // For 2,500,000 µs left: tv_sec 2, tv_nsec 500,000,000.
            ts.tv_sec = left / 1000000;
            ts.tv_nsec = (left % 1000000) * 1000;
            pts = &ts;
        }
        pollfd pfd{m_wake.Get(), POLLIN, 0};
        const int rc = ::ppoll(&pfd, 1, pts, nullptr);
        if (rc > 0) {
            std::uint64_t count = 0;
            // Reading resets the eventfd counter, so the following wait sleeps again instead of
            // returning false at once.
            [[maybe_unused]] ssize_t n = ::read(m_wake.Get(), &count, sizeof count);
            return false;
        }
        if (rc < 0 && errno != EINTR)
            throw std::runtime_error("ppoll failed");
    }
}

void RealClock::Interrupt() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(m_wake.Get(), &one, sizeof one);
}
