// Deadlines for the tests' bounded waits. A wait on a child, a pipe or a line is
// poll() with what is left of one deadline, so that a hang fails the test instead of
// stalling it.
#pragma once

#include <poll.h>

#include <algorithm>
#include <chrono>

// The bound on a wait for something that must happen: long enough for a loaded
// machine, short enough that a hang ends the test run.
inline constexpr std::chrono::milliseconds kWaitLimit{10000};

// Milliseconds left until `deadline`, at least 0: the time-out for the next poll().
inline int MsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Calls `done` until it returns true or `limit` has passed; returns its last result.
// Only for a state that gives no event to wait on (another thread's buffer, the
// process's thread count): the pause between looks starts at 1 ms and doubles up to
// 16 ms, so a quick change is seen at once and a slow one costs no busy loop.
template <typename Condition>
bool WaitUntil(Condition done, std::chrono::milliseconds limit = kWaitLimit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int pauseMs = 1;
    while (!done()) {
        const int left = MsLeft(deadline);
        if (left <= 0)
            return done();
        ::poll(nullptr, 0, std::min(pauseMs, left));
        pauseMs = std::min(pauseMs * 2, 16);
    }
    return true;
}
