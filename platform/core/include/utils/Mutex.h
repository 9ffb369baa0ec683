// Mutex: a plain (non-recursive) lock, and Autolock, which holds it for a scope.
// Not copyable. A SHARED mutex may live in memory shared between processes.
#pragma once

#include <pthread.h>

#include <utils/Errors.h>
#include <utils/Timers.h>

namespace android {

class Condition;

class Mutex {
  public:
    enum { PRIVATE = 0, SHARED = 1 };

    Mutex();
    explicit Mutex(const char* name);
    explicit Mutex(int type, const char* name = nullptr);
    ~Mutex();

    // Returns OK, or a negative errno.
    status_t lock();
    void unlock();
    // OK when taken, -EBUSY when another thread holds it.
    status_t tryLock();
    // Waits at most timeoutNs (CLOCK_MONOTONIC); OK, or -ETIMEDOUT.
    status_t timedLock(nsecs_t timeoutNs);

    class Autolock {
      public:
        explicit Autolock(Mutex& mutex) : mLock(mutex) { mLock.lock(); }
        explicit Autolock(Mutex* mutex) : mLock(*mutex) { mLock.lock(); }
        ~Autolock() { mLock.unlock(); }
        Autolock(const Autolock&) = delete;
        Autolock& operator=(const Autolock&) = delete;

      private:
        Mutex& mLock;
    };

  private:
    friend class Condition;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    pthread_mutex_t mMutex;
};

typedef Mutex::Autolock AutoMutex;

}  // namespace android
