/*
 * An Interrupt made before a wait ends the next WaitUntil with false, and the wait after it runs
 * to its deadline.
 */
#include "realtime/RealClock.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(RealClockTest, InterruptCutsTheWaitShort) {
    RealClock clock;
    clock.Interrupt();
    EXPECT_FALSE(clock.WaitUntil(INT64_MAX));
    const auto start = clock.NowUs();
    EXPECT_TRUE(clock.WaitUntil(start + 2000));
    EXPECT_GE(clock.NowUs(), start + 2000);
}

} // namespace
