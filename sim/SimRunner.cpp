/*
 * Runs the simulated unit in one thread around poll: bytes read from the pty master go to
 * LoaderSim, whose queued transmissions are written back paced at the configured rate, with a
 * timerfd waking the loop when the next byte is due. Each pass of Run checks for the end packet, a
 * due line drop and the time-out, moves new transmissions into the queue and calls Pump before
 * waiting on the line, the timer, the stop descriptor and the host watch. RunSimulator sets up the
 * report and line, prints the slave path, runs the loop, then finishes the simulation, saves
 * memory and reports the exit.
 */
#include "sim/SimRunner.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr double kBitsPerByte = 10; // 8N1: start, 8 data, stop

// CLOCK_MONOTONIC, the clock the timerfd is made on, so times from here can be armed as absolute
// timer values.
std::int64_t MonotonicNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

std::string Fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Saves the memory under a temporary name beside `path`, then renames it, so a
// half-written file never stands under the name.
bool WriteMemoryFile(const UnitMemory& memory, const std::string& path, std::string& error) {
    const std::string temp = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (out)
            memory.WriteSRecords(out, "vennix-unit-sim");
        // close flushes, so checking the stream after it also catches a failed final write; a
        // failed open leaves the stream failed as well.
        out.close();
        if (!out) {
            error = "cannot write " + temp;
            ::unlink(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot rename " + temp + " to " + path + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

std::string DescribeSettings(const SimOptions& o) {
    std::string s =
        "answer " + std::string(AnswerName(o.answer)) + " " + QuoteBytes(AnswerBytes(o.answer));
    if (o.answer == AnswerMode::Split)
        s += " with a pause of " + std::to_string(o.splitPauseMs) + " ms";
    if (o.answerDelayMs > 0)
        s += " after " + std::to_string(o.answerDelayMs) + " ms";
    if (o.pace)
        s += "; output paced at " + std::to_string(o.baud) + " baud 8N1 (" +
             Fixed(kBitsPerByte * 1000.0 / static_cast<double>(o.baud), 3) + " ms a byte)";
    else
        s += "; output not paced";
    if (o.timeoutSeconds)
        s += "; time-out " + Fixed(*o.timeoutSeconds, 3) + " s";
    std::string faults;
    auto add = [&faults](const std::string& f) { faults += (faults.empty() ? "" : ", ") + f; };
    for (int k : o.corruptEchoOnce)
        add("--corrupt-echo " + std::to_string(k));
    for (int k : o.corruptEchoAlways)
        add("--corrupt-echo-always " + std::to_string(k));
    if (o.stopEchoFrom > 0)
        add("--stop-echo " + std::to_string(o.stopEchoFrom));
    if (o.extraEcho > 0)
        add("--extra-echo " + std::to_string(o.extraEcho));
    if (o.junkAfterVector)
        add("--junk-after-vector");
    if (o.dropLineAt > 0)
        add("--drop-line " + std::to_string(o.dropLineAt));
    if (o.dropLineAfterEcho > 0)
        add("--drop-line-after-echo " + std::to_string(o.dropLineAfterEcho));
    return s + "; faults: " + (faults.empty() ? "none" : faults);
}

} // namespace

SimRunner::SimRunner(const SimOptions& options, PtyLine& line, LoaderSim& sim, SimReport& report)
    : m_options(options), m_line(line), m_sim(sim), m_report(report),
      m_timer(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)),
      m_start(MonotonicNs()) {
    m_lineFree = m_start;
    // Host reads are watched only when a drop must wait for them; with m_watchReads false DropDue
    // drops as soon as the echo is written.
    if (options.dropLineAfterEcho > 0)
        m_watchReads = m_line.WatchReads();
}

bool SimRunner::DropDue() {
    if (!m_sim.LineDropRequested())
        return false;
    if (m_options.dropLineAfterEcho == 0)
        return true;         // --drop-line: at once
    // Run calls this before taking new transmissions; draining the watch here puts reads of
    // earlier output into the baseline, so only reads after this point lift HostReads above it.
    if (m_readsAtDrop < 0) { // the echo is yet to be sent: reads from now on count
        ReportHostActivity();
        m_readsAtDrop = m_line.HostReads();
        return false;
    }
    // Nothing counts until every queued byte, the echo included, is written.
    if (m_curActive || !m_queue.empty())
        return false;
    // Without a watch on the host's reads: as soon as the echo is out.
    return !m_watchReads || (m_line.HostReads() > m_readsAtDrop && m_line.UnreadByHost() == 0);
}

std::int64_t SimRunner::NowNs() const {
    return MonotonicNs();
}

double SimRunner::Now() const {
    return static_cast<double>(NowNs() - m_start) / static_cast<double>(kNsPerSecond);
}

// When byte k (from 0) of the current transmission has taken its 10 bits: at 9600 baud a byte is
// 1041666.67 ns, so byte 0 is due 1.042 ms after m_curStart and byte 2 at 3.125 ms.
std::int64_t SimRunner::ByteDeadline(std::size_t k) const {
    const double byteNs = kBitsPerByte * kNsPerSecond / static_cast<double>(m_options.baud);
    return m_curStart + static_cast<std::int64_t>(static_cast<double>(k + 1) * byteNs);
}

std::size_t SimRunner::DueCount(std::int64_t now) const {
    if (now < m_curStart)
        return 0;
    if (!m_options.pace)
        return m_cur.size();
    const double byteNs = kBitsPerByte * kNsPerSecond / static_cast<double>(m_options.baud);
    // Floor gives the first estimate: 2.5 ms after the start at 9600 baud is 2.4 byte times, so 2
    // bytes.
    auto due = static_cast<std::size_t>(
        std::min(static_cast<double>(m_cur.size()),
                 std::floor(static_cast<double>(now - m_curStart) / byteNs)));
    // Agree exactly with ByteDeadline whatever the rounding.
    while (due < m_cur.size() && ByteDeadline(due) <= now)
        ++due;
    while (due > 0 && ByteDeadline(due - 1) > now)
        --due;
    return due;
}

// Arms the timerfd for an absolute monotonic time in nanoseconds, or disarms it for a negative
// time through a zero it_value; an unchanged time skips the system call.
void SimRunner::ArmTimer(std::int64_t at) {
    if (at == m_armedAt || !m_timer.Valid())
        return;
    itimerspec spec{};
    if (at >= 0) {
        spec.it_value.tv_sec = static_cast<time_t>(at / kNsPerSecond);
        spec.it_value.tv_nsec = static_cast<long>(at % kNsPerSecond);
    }
    ::timerfd_settime(m_timer.Get(), at >= 0 ? TFD_TIMER_ABSTIME : 0, &spec, nullptr);
    // Run resets this to -1 after each expiry, so the same deadline can be armed again.
    m_armedAt = at;
}

bool SimRunner::Pump(std::int64_t now) {
    for (;;) {
        if (!m_curActive) {
            if (m_queue.empty()) {
                ArmTimer(-1);
                return true;
            }
            Transmission t = std::move(m_queue.front());
            m_queue.pop_front();
            m_cur = std::move(t.bytes);
            m_curSent = 0;
            // Starts where the last transmission ended or now, whichever is later, plus its pause:
            // a previous last byte due at T with pauseMs 1500 gives a start of T + 1.5 s.
            m_curStart = std::max(now, m_lineFree) +
                         static_cast<std::int64_t>(t.pauseMs) * (kNsPerSecond / 1000);
            m_curActive = true;
        }
        const std::size_t due = DueCount(now);
        if (due > m_curSent) {
            const ssize_t n = ::write(m_line.Master(), m_cur.data() + m_curSent, due - m_curSent);
            if (n < 0 && errno == EINTR)
                continue;
            // A full pty: m_blocked makes Run poll the master for POLLOUT, and the next Pump
            // resumes at m_curSent; a short write below is handled the same way.
            if (n < 0 && errno == EAGAIN) {
                m_blocked = true;
                return true;
            }
            if (n < 0) {
                m_report.Event(Now(),
                               std::string("the line failed on write: ") + std::strerror(errno));
                return false;
            }
            m_curSent += static_cast<std::size_t>(n);
            if (m_curSent < due) {
                m_blocked = true;
                return true;
            }
        }
        m_blocked = false;
        if (m_curSent == m_cur.size()) {
            // Paced, the line stays busy until the last byte's deadline; an empty or unpaced
            // transmission frees it at once.
            m_lineFree = m_options.pace && !m_cur.empty() ? ByteDeadline(m_cur.size() - 1) : now;
            m_curActive = false;
            continue;
        }
        // Unpaced, this is reached only before m_curStart, since afterwards every byte is due, so
        // the timer waits out the pause; paced, it wakes for the next byte.
        ArmTimer(m_options.pace ? ByteDeadline(m_curSent) : m_curStart);
        return true;
    }
}

bool SimRunner::ReadLine() {
    std::uint8_t buf[4096];
    const ssize_t n = ::read(m_line.Master(), buf, sizeof buf);
    if (n > 0) {
        // The rate is read before the bytes are passed on, so the simulation sees the setting the
        // host had when they arrived.
        m_sim.SetLineBaud(m_line.LineBaud());
        m_sim.Receive(buf, static_cast<std::size_t>(n), Now());
        return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    m_report.Event(Now(), std::string("the line failed on read: ") +
                              (n == 0 ? "end of file" : std::strerror(errno)));
    return false;
}

void SimRunner::ReportHostActivity() {
    for (const PtyLine::HostEvent e : m_line.ReadHostActivity())
        m_report.Event(Now(), e == PtyLine::HostEvent::Opened ? "host opened the line"
                                                              : "host closed the line");
}

SimExit SimRunner::Run(int stopFd) {
    if (!m_timer.Valid()) {
        m_report.Event(Now(), std::string("cannot make a timer: ") + std::strerror(errno));
        return SimExit::Failure;
    }
    const std::int64_t deadline =
        m_options.timeoutSeconds
            ? m_start + static_cast<std::int64_t>(*m_options.timeoutSeconds * kNsPerSecond)
            : -1;
    for (;;) {
        // First on each pass, so the run ends as soon as Receive has seen the end packet.
        if (m_sim.EndReceived())
            return SimExit::EndPacket;
        const bool dropNow = DropDue();
        for (Transmission& t : m_sim.TakeTransmissions())
            m_queue.push_back(std::move(t));
        if (dropNow) {
            m_line.Drop();
            return SimExit::LineDropped;
        }
        std::int64_t now = NowNs();
        if (deadline >= 0 && now >= deadline)
            return SimExit::TimedOut;
        if (!Pump(now))
            return SimExit::Failure;

        // WatchFd may be -1 when the line is unwatched; poll ignores negative descriptors.
        pollfd fds[4] = {
            {m_line.Master(), static_cast<short>(POLLIN | (m_blocked ? POLLOUT : 0)), 0},
            {m_timer.Get(), POLLIN, 0},
            {stopFd, POLLIN, 0},
            {m_line.WatchFd(), POLLIN, 0},
        };
        int waitMs = -1;
        if (deadline >= 0)
            waitMs = static_cast<int>(
                std::min<std::int64_t>((deadline - now + 999'999) / 1'000'000, 24 * 3600 * 1000));
        if (::poll(fds, 4, waitMs) < 0) {
            if (errno == EINTR)
                continue;
            m_report.Event(Now(), std::string("poll failed: ") + std::strerror(errno));
            return SimExit::Failure;
        }
        // Any event on the stop descriptor, not only POLLIN, ends the run before more line data is
        // read.
        if (fds[2].revents)
            return SimExit::Signal;
        if (fds[1].revents & POLLIN) {
            std::uint64_t expirations = 0;
            [[maybe_unused]] const ssize_t n =
                ::read(m_timer.Get(), &expirations, sizeof expirations);
            m_armedAt = -1;
        }
        // Host activity first: an open happens before the bytes written after it.
        if (fds[3].revents & POLLIN)
            ReportHostActivity();
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !ReadLine())
            return SimExit::Failure;
    }
}

SimExit RunSimulator(const SimOptions& options, std::ostream& pathOut, int stopFd,
                     const std::function<std::string()>& describeStop) {
    std::ofstream reportFile;
    std::ostream* reportOut = &std::cerr;
    if (!options.reportPath.empty()) {
        reportFile.open(options.reportPath, std::ios::trunc);
        if (!reportFile) {
            std::cerr << "vennix-unit-sim: cannot write the report to " << options.reportPath
                      << "\n";
            return SimExit::Failure;
        }
        reportOut = &reportFile;
    }
    SimReport report(*reportOut);

    PtyLine line;
    std::string error;
    if (!line.Open(options.linkPath, error)) {
        std::cerr << "vennix-unit-sim: " << error << "\n";
        // Written into the report only when it is a file; when the report is stderr the error was
        // just printed there.
        if (reportOut != &std::cerr)
            report.Note("vennix-unit-sim: " + error);
        return SimExit::Failure;
    }
    // Flushed at once so a process reading stdout learns the slave path while the simulator runs.
    pathOut << line.SlavePath() << '\n' << std::flush;
    report.Note("vennix-unit-sim: unit on " + line.SlavePath() +
                (options.linkPath.empty() ? "" : " (link " + options.linkPath + ")"));
    report.Note(DescribeSettings(options));

    LoaderSim sim(options, report);
    SimRunner runner(options, line, sim, report);
    SimExit result = runner.Run(stopFd);
    const double now = runner.Now();
    if (result == SimExit::Signal)
        report.Event(now, "stopped by " + (describeStop ? describeStop() : std::string("request")));
    else if (result == SimExit::TimedOut)
        report.Event(now,
                     "time-out: no end packet within " + Fixed(*options.timeoutSeconds, 3) + " s");
    sim.Finish(now);

    if (!options.memoryOutPath.empty()) {
        if (WriteMemoryFile(sim.Memory(), options.memoryOutPath, error)) {
            report.Event(now, "memory written to " + options.memoryOutPath);
        } else {
            report.Event(now, "memory not written: " + error);
            if (reportOut != &std::cerr)
                std::cerr << "vennix-unit-sim: " << error << "\n";
            // A failed memory file turns any result into Failure, even after the end packet.
            result = SimExit::Failure;
        }
    }
    // Indexed by the SimExit value, so the order follows the enum from 0 to 5.
    static const char* const kReasons[] = {"end packet", "time-out",     "bad command line",
                                           "stopped",    "line dropped", "failure"};
    report.Event(now, "exit " + std::to_string(static_cast<int>(result)) + ": " +
                          kReasons[static_cast<int>(result)]);
    return result;
}
