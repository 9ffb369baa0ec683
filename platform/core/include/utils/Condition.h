// Condition: a condition variable used with Mutex. Waits measure time on CLOCK_MONOTONIC,
// so setting the wall clock does not shorten or stretch them. Wake-ups may be spurious:
// wait in a loop that checks the predicate.
#pragma once

#include <pthread.h>

#include <utils/Errors.h>
#include <utils/Mutex.h>
#include <utils/Timers.h>

namespace android {

class Condition {
  public:
    enum { PRIVATE = 0, SHARED = 1 };
    enum WakeUpType { WAKE_UP_ONE = 0, WAKE_UP_ALL = 1 };

    Condition();
    explicit Condition(int type);
    ~Condition();

    // Releases mutex (which the caller holds), waits, and takes it back. Returns OK.
    status_t wait(Mutex& mutex);
    // As wait, for at most reltime nanoseconds. Returns OK, or -ETIMEDOUT.
    status_t waitRelative(Mutex& mutex, nsecs_t reltime);
    void signal();
    void signal(WakeUpType type) {
        if (type == WAKE_UP_ONE) {
            signal();
        } else {
            broadcast();
        }
    }
    void broadcast();

  private:
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    pthread_cond_t mCond;
};

}  // namespace android
