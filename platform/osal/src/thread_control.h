// The per-thread state behind cooperative cancellation: each thread made by
// oxel_osal_thread_create has one; threads made elsewhere have none and are never cancelled.
#pragma once

#include <pthread.h>
#include <atomic>

#include <utils/Mutex.h>

#include "oxel_osal_thread.h"

namespace osal {

// Something a cancelled thread may be blocked on, which cancellation must wake.
class CancelWaker {
  public:
    virtual void WakeForCancel() = 0;

  protected:
    ~CancelWaker() = default;
};

struct ThreadControl {
    pthread_t thread{};
    oxel_osal_thread_entry entry = nullptr;
    void* argument = nullptr;
    std::atomic<bool> cancelled{false};
    // Readable once the thread is cancelled: socket waits poll it beside their socket.
    int cancel_fd = -1;
    // 0 running, 1 detached (the thread frees this at its end), 2 its entry has returned.
    std::atomic<int> detach_state{0};
    android::Mutex lock;                // guards waiting_on
    CancelWaker* waiting_on = nullptr;  // the event the thread waits on, if any
};

// The calling thread's control, or null for a thread not made by this layer.
ThreadControl* CurrentThread();
bool CurrentThreadCancelled();

// Registers the event the calling thread is about to wait on for the scope's lifetime, so
// that a cancellation wakes it.
class WaitRegistration {
  public:
    explicit WaitRegistration(CancelWaker* waker);
    ~WaitRegistration();
    WaitRegistration(const WaitRegistration&) = delete;
    WaitRegistration& operator=(const WaitRegistration&) = delete;

  private:
    ThreadControl* self_;
};

}  // namespace osal
