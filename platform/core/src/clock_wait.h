// The waiting side of NotifyClockMoved() (<platform/clock_source.h>): a wait whose time-out
// was computed from the platform clock is woken when an installed clock source moves, so it
// computes the time-out again.
#pragma once

namespace platform {
namespace clock {

// Registers a wait for its lifetime, but only while a clock source is installed (otherwise
// the constructor costs one atomic load). Construct it before reading the clock for the
// time-out: a move after the registration wakes the wait, one before it is seen by the read.
class ClockWait {
  public:
    // wake(context) is called from the thread that moved the clock, under a lock that the
    // destructor takes too: it must only signal (a Looper's wake()), never block.
    ClockWait(void (*wake)(void*), void* context);
    ~ClockWait();
    ClockWait(const ClockWait&) = delete;
    ClockWait& operator=(const ClockWait&) = delete;

  private:
    friend void NotifyClockMoved();

    void (*const wake_)(void*);
    void* const context_;
    bool registered_ = false;
};

}  // namespace clock
}  // namespace platform
