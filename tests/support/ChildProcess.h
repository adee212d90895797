// A child process for tests that run an executable (the simulated unit, vennix-cli,
// srec_cat): started with posix_spawnp, optionally in another directory, stdin from
// /dev/null, stdout and stderr gathered through pipes. Every wait on it is bounded:
// poll() on the pipes and a pidfd with a deadline. The destructor kills and reaps a
// child still running, so no test leaves one behind.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"
#include "support/Deadline.h"

extern char** environ;

// A descriptor that becomes readable when process `pid` ends, or -1. The syscall
// itself: this C library's <sys/pidfd.h> misses the C linkage.
inline int PidFdOpen(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

class ChildProcess {
  public:
    using Clock = std::chrono::steady_clock;
    // Wait()'s result when the child did not end in time.
    static constexpr int kTimedOut = -1;

    // Starts argv[0] (looked up in PATH when it has no slash) with `argv`, in `cwd`
    // when it is not empty. Started() tells whether the spawn succeeded.
    explicit ChildProcess(std::vector<std::string> argv, const std::string& cwd = {}) {
        UniqueFd outRead, outWrite, errRead, errWrite;
        if (argv.empty() || !MakePipe(outRead, outWrite) || !MakePipe(errRead, errWrite))
            return;
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_adddup2(&actions, outWrite.Get(), STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, errWrite.Get(), STDERR_FILENO);
        if (!cwd.empty())
            ::posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        // The child gets SIGINT and SIGTERM in their default state, unblocked, whatever
        // the test runner did with them.
        posix_spawnattr_t attr;
        ::posix_spawnattr_init(&attr);
        sigset_t defaults, none;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        sigemptyset(&none);
        ::posix_spawnattr_setsigdefault(&attr, &defaults);
        ::posix_spawnattr_setsigmask(&attr, &none);
        ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        pid_t pid = -1;
        const int rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
        ::posix_spawnattr_destroy(&attr);
        ::posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            return;
        m_started = true;
        m_pid = pid;
        m_pidFd.Reset(PidFdOpen(pid));
        m_outFd = std::move(outRead);
        m_errFd = std::move(errRead);
    }

    ~ChildProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0); // SIGKILL cannot be caught: this returns
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_started; }
    bool Running() const { return m_pid > 0; }
    void Signal(int sig) {
        if (m_pid > 0)
            ::kill(m_pid, sig);
    }

    // Gathers output until `done()` holds (true), or `limit` has passed, or the child
    // has ended and its output with it (false).
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (!done()) {
            if (Finished() || !Step(deadline))
                return done();
        }
        return true;
    }

    // The next line of stdout without its line end, waiting up to `limit` for it;
    // nothing when none came in time or stdout ended first.
    std::optional<std::string> ReadLine(std::chrono::milliseconds limit) {
        if (!WaitFor([this] { return m_out.find('\n', m_lineStart) != std::string::npos; }, limit))
            return std::nullopt;
        const std::size_t end = m_out.find('\n', m_lineStart);
        std::string line = m_out.substr(m_lineStart, end - m_lineStart);
        m_lineStart = end + 1;
        return line;
    }

    // Waits up to `limit` for the child to end, gathering its output to the end.
    // Returns its exit status, 128 + the signal that ended it, or kTimedOut.
    int Wait(std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (!Finished()) {
            if (!Step(deadline))
                return kTimedOut;
        }
        return m_status;
    }

    // All of stdout and stderr gathered so far.
    const std::string& Out() const { return m_out; }
    const std::string& Err() const { return m_err; }

  private:
    static bool MakePipe(UniqueFd& readEnd, UniqueFd& writeEnd) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        readEnd.Reset(fds[0]);
        writeEnd.Reset(fds[1]);
        return true;
    }

    bool Finished() const { return m_pid <= 0 && !m_outFd.Valid() && !m_errFd.Valid(); }

    // One poll with what is left until `deadline`; reads what came, reaps an ended
    // child. False once the deadline has passed.
    bool Step(Clock::time_point deadline) {
        const int left = MsLeft(deadline);
        if (left <= 0)
            return false;
        int waitMs = std::min(left + 1, 60'000);
        pollfd fds[3] = {{m_outFd.Get(), POLLIN, 0}, {m_errFd.Get(), POLLIN, 0}, {-1, POLLIN, 0}};
        if (m_pid > 0) {
            if (m_pidFd.Valid())
                fds[2].fd = m_pidFd.Get();
            else
                waitMs = std::min(waitMs, 10); // no pidfd: look for the exit every 10 ms
        }
        if (::poll(fds, 3, waitMs) < 0 && errno != EINTR)
            return false;
        Drain(fds[0], m_outFd, m_out);
        Drain(fds[1], m_errFd, m_err);
        if (m_pid > 0 && (fds[2].revents != 0 || !m_pidFd.Valid()))
            Reap();
        return true;
    }

    static void Drain(const pollfd& pfd, UniqueFd& fd, std::string& text) {
        if (!fd.Valid() || pfd.revents == 0)
            return;
        char buffer[4096];
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            fd.Reset();
    }

    void Reap() {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) != m_pid)
            return;
        m_pid = -1;
        m_pidFd.Reset();
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    bool m_started = false;
    pid_t m_pid = -1;
    int m_status = kTimedOut;
    UniqueFd m_pidFd;
    UniqueFd m_outFd;
    UniqueFd m_errFd;
    std::string m_out;
    std::string m_err;
    std::size_t m_lineStart = 0; // where ReadLine goes on in m_out
};

// What a process run to its end left: its exit status (as ChildProcess::Wait gives
// it), stdout and stderr.
struct ProcessResult {
    int status = ChildProcess::kTimedOut;
    std::string out;
    std::string err;
};

// Runs `argv` (in `cwd` when not empty) to its end, at most `limit`; a child still
// running then is killed.
inline ProcessResult RunProcess(std::vector<std::string> argv,
                                std::chrono::milliseconds limit = std::chrono::seconds(20),
                                const std::string& cwd = {}) {
    ChildProcess child(std::move(argv), cwd);
    ProcessResult r;
    r.status = child.Wait(limit);
    r.out = child.Out();
    r.err = child.Err();
    return r;
}
