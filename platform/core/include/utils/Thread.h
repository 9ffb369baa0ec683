// Thread: a RefBase object that runs threadLoop() on its own OS thread.
//
// run(name, priority) starts the thread: readyToRun() is called once on it, then
// threadLoop() again and again while it returns true and no exit was requested. The thread
// holds a strong reference to the object only while threadLoop() runs: when every other
// strong reference is gone, the object is destroyed after the current threadLoop() returns
// and the thread ends. Keep an sp for as long as the thread should run.
//
// The name is given to the OS thread, cut to the first 15 bytes (all Linux keeps). The
// priority is a nice value (<utils/ThreadDefs.h>) set on the new thread unless it is
// PRIORITY_DEFAULT; when the system refuses it (an unprivileged caller asking for a
// negative nice value) the thread runs at its inherited priority.
#pragma once

#include <sys/types.h>
#include <cstddef>
#include <cstdint>
#include <string>

#include <utils/Condition.h>
#include <utils/Errors.h>
#include <utils/Mutex.h>
#include <utils/RefBase.h>
#include <utils/ThreadDefs.h>

namespace android {

class Thread : virtual public RefBase {
  public:
    // canCallJava is accepted for the platform's signature; there is no Java here.
    explicit Thread(bool canCallJava = true);
    virtual ~Thread();

    // Starts the thread. Returns OK, INVALID_OPERATION when it is already running, or
    // UNKNOWN_ERROR when no thread could be created. stack 0 means the default size.
    virtual status_t run(const char* name, int32_t priority = PRIORITY_DEFAULT, size_t stack = 0);

    // Asks the loop to stop after the current threadLoop() returns; does not wait.
    virtual void requestExit();
    // Called once on the new thread before the first threadLoop(); anything but OK ends the
    // thread with that status.
    virtual status_t readyToRun();

    // requestExit() and waits for the loop to end. Returns the thread's exit status, or
    // WOULD_BLOCK when called from the thread itself.
    status_t requestExitAndWait();
    // Waits for the loop to end without asking it to. Same results as requestExitAndWait().
    status_t join();
    bool isRunning() const;
    // The OS thread id while running, -1 otherwise.
    pid_t getTid() const;

  protected:
    // True once requestExit() was called (or the loop ended).
    bool exitPending() const;

  private:
    // Runs once per iteration; return false to end the loop.
    virtual bool threadLoop() = 0;

    static void* trampoline(void* arg);

    Thread& operator=(const Thread&) = delete;

    mutable Mutex mLock;
    Condition mThreadExitedCondition;
    status_t mStatus = OK;
    volatile bool mExitPending = false;
    volatile bool mRunning = false;
    sp<Thread> mHoldSelf;
    pid_t mTid = -1;
    bool mHasThread = false;
    pthread_t mThread{};
    std::string mName;
    int32_t mPriority = PRIORITY_DEFAULT;
};

// Cuts name to the 15 bytes Linux keeps for a thread name.
std::string ShortThreadName(const char* name);

}  // namespace android
