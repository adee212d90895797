// Deadlines for the tests' bounded waits. A wait on a child, a pipe or a line is
// poll() with what is left of one deadline, so that a hang fails the test instead of
// stalling it.
#pragma once

#include <chrono>

// Milliseconds left until `deadline`, at least 0: the time-out for the next poll().
inline int MsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    return left > 0 ? static_cast<int>(left) : 0;
}
