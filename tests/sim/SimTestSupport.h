// Helpers for the simulator's tests: temporary directories, child processes with
// bounded waits (the simulator itself, srec_cat), and the host's end of the line.
// Every wait here is poll() with a deadline; nothing sleeps.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"
#include "sim/UnitMemory.h"

extern char** environ;

namespace simtest {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// A descriptor that becomes readable when the process ends (the C library's wrapper
// is not declared for C++ here).
inline int PidFdOpen(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

inline Bytes ToBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Milliseconds left until `deadline`, at least 0.
inline int MsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vennix-sim-XXXXXX");
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }
    const std::filesystem::path& Path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

inline std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline Bytes ReadFileBytes(const std::string& path) {
    return ToBytes(ReadFileText(path));
}

// A child process whose stdout is a pipe. Killed (SIGKILL) and reaped if still
// running at destruction.
class ChildProcess {
  public:
    explicit ChildProcess(const std::vector<std::string>& args) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        m_stdout.Reset(out[0]);
        UniqueFd writeEnd(out[1]);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDOUT_FILENO);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int rc = ::posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        ::posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            throw std::runtime_error("cannot start " + args[0]);
        m_pidfd.Reset(PidFdOpen(m_pid));
        if (!m_pidfd.Valid())
            throw std::runtime_error("pidfd_open failed");
    }
    ~ChildProcess() {
        if (!m_status) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    void Signal(int sig) const { ::kill(m_pid, sig); }

    // One line of stdout without its line end, or nothing if none came in time.
    std::optional<std::string> ReadLine(int timeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (const auto nl = m_pending.find('\n'); nl != std::string::npos) {
                std::string line = m_pending.substr(0, nl);
                m_pending.erase(0, nl + 1);
                return line;
            }
            if (!ReadSome(deadline))
                return std::nullopt;
        }
    }

    // Everything on stdout until the child closes it, or what came in time.
    std::string ReadAll(int timeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (ReadSome(deadline)) {
        }
        return std::exchange(m_pending, {});
    }

    // The exit status (or 128 + signal), or nothing if the child still runs after
    // `timeoutMs`.
    std::optional<int> WaitExit(int timeoutMs) {
        if (m_status)
            return m_status;
        pollfd p{m_pidfd.Get(), POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return std::nullopt;
        int status = 0;
        if (::waitpid(m_pid, &status, 0) != m_pid)
            return std::nullopt;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return m_status;
    }

  private:
    bool ReadSome(Clock::time_point deadline) {
        pollfd p{m_stdout.Get(), POLLIN, 0};
        if (::poll(&p, 1, MsLeft(deadline)) <= 0)
            return false;
        char buf[4096];
        const ssize_t n = ::read(m_stdout.Get(), buf, sizeof buf);
        if (n <= 0)
            return false;
        m_pending.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    pid_t m_pid = -1;
    UniqueFd m_stdout;
    UniqueFd m_pidfd;
    std::string m_pending;
    std::optional<int> m_status;
};

// Runs a tool to its end (at most `timeoutMs`); its exit status and stdout.
struct ToolResult {
    int status = -1;
    std::string out;
};
inline ToolResult RunTool(const std::vector<std::string>& args, int timeoutMs = 20000) {
    ChildProcess child(args);
    ToolResult r;
    r.out = child.ReadAll(timeoutMs);
    r.status = child.WaitExit(timeoutMs).value_or(-1);
    return r;
}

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
class HostLine {
  public:
    explicit HostLine(const std::string& path, speed_t speed = B9600)
        : m_fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
        termios tio{};
        if (!m_fd.Valid() || ::tcgetattr(m_fd.Get(), &tio) != 0)
            throw std::runtime_error("cannot open " + path);
        ::cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
        ::tcsetattr(m_fd.Get(), TCSANOW, &tio);
        ::tcflush(m_fd.Get(), TCIOFLUSH);
    }
    int Fd() const { return m_fd.Get(); }

    void Write(const Bytes& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_fd.Get(), bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                throw std::runtime_error("write to the line failed");
            pollfd p{m_fd.Get(), POLLOUT, 0};
            ::poll(&p, 1, 1000);
        }
    }
    void Write(const std::string& s) const { Write(ToBytes(s)); }

    // Reads until `n` bytes came or `timeoutMs` passed; returns what came. With
    // `times`, records the arrival time of every byte.
    Bytes Read(std::size_t n, int timeoutMs, std::vector<Clock::time_point>* times = nullptr) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        Bytes got;
        while (got.size() < n) {
            pollfd p{m_fd.Get(), POLLIN, 0};
            if (::poll(&p, 1, MsLeft(deadline)) <= 0)
                break;
            std::uint8_t buf[1024];
            const ssize_t r = ::read(m_fd.Get(), buf, std::min(sizeof buf, n - got.size()));
            if (r < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (r <= 0) {
                m_hungUp = true;
                break;
            }
            got.insert(got.end(), buf, buf + r);
            if (times)
                times->insert(times->end(), static_cast<std::size_t>(r), Clock::now());
        }
        return got;
    }
    // True once a read has seen the far end go away (EIO or end of file).
    bool HungUp() const { return m_hungUp; }

  private:
    UniqueFd m_fd;
    bool m_hungUp = false;
};

// Waits until the file at `path` contains `text` (watching it with inotify), at
// most `timeoutMs`. Returns whether it did.
inline bool WaitForFileText(const std::string& path, const std::string& text, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!watch.Valid() || ::inotify_add_watch(watch.Get(), path.c_str(), IN_MODIFY) < 0)
        return false;
    for (;;) {
        if (ReadFileText(path).find(text) != std::string::npos)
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
