// A child process for the end-to-end tests (the simulated unit, vennix-cli): started
// with posix_spawn, optionally in another directory, stdin from /dev/null, stdout and
// stderr gathered through pipes. Every wait on it is bounded: poll() on the pipes and
// a pidfd with a deadline. The destructor kills and reaps a child still running, so no
// test leaves one behind.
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
#include <string>
#include <vector>

#include "platform/UniqueFd.h"

extern char** environ;

class ChildProcess {
  public:
    using Clock = std::chrono::steady_clock;
    // Wait()'s result when the child did not end in time.
    static constexpr int kTimedOut = -1;

    // Starts argv[0] with `argv`, in `cwd` when it is not empty. Started() tells
    // whether the spawn succeeded.
    explicit ChildProcess(std::vector<std::string> argv, const std::string& cwd = {}) {
        UniqueFd outRead, outWrite, errRead, errWrite;
        if (!MakePipe(outRead, outWrite) || !MakePipe(errRead, errWrite))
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
        const int rc = ::posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
        ::posix_spawnattr_destroy(&attr);
        ::posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            return;
        m_started = true;
        m_pid = pid;
        // The syscall itself: this C library's <sys/pidfd.h> misses the C linkage.
        m_pidFd.Reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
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
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        int waitMs = static_cast<int>(std::min<long long>(left.count() + 1, 60'000));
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
};
