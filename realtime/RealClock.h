// The wall clock for the executables: the headless host's loop over RealClock sleeps
// in ppoll until the next timer is due or a signal handler calls Interrupt. Kept out
// of the core, which never reads a clock: only the command line (and whatever else
// runs dialogs on real time) links it.
#pragma once

#include <cstdint>

#include "platform/HeadlessHost.h"
#include "platform/UniqueFd.h"

class RealClock : public Clock {
  public:
    RealClock();
    // Monotonic time in microseconds.
    std::int64_t NowUs() const override;
    // Sleeps until `dueUs` (INT64_MAX: until interrupted); false when Interrupt cut it short.
    bool WaitUntil(std::int64_t dueUs) override;
    // Async-signal-safe: wakes the current (or next) wait, which then returns false.
    void Interrupt() const;

  private:
    UniqueFd m_wake; // eventfd
};
