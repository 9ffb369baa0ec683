/*
 * Runs a Thread's readyToRun once and then threadLoop repeatedly on a detached pthread. mLock
 * guards the running, exit-pending and tid state that run, trampoline and the waiting calls share.
 * run parks a strong reference in mHoldSelf so the object survives until the new thread takes it
 * over. Between loops the thread keeps only a weak reference and stops when promotion fails. It
 * exits when threadLoop returns false, readyToRun fails or an exit was requested, and then clears
 * mRunning and broadcasts mThreadExitedCondition, which wakes join and requestExitAndWait.
 */
#include <utils/Thread.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>
#include <utility>

namespace android {
namespace {

// This is the longest name pthread_setname_np accepts on Linux, 16 bytes with the terminator.
const size_t kThreadNameBytes = 15;

pid_t CurrentTid() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}

}  // namespace

// Null becomes empty, and longer names keep their first 15 bytes, which may split a multibyte
// character.
std::string ShortThreadName(const char* name) {
    std::string text = name ? name : "";
    if (text.size() > kThreadNameBytes) text.resize(kThreadNameBytes);
    return text;
}

Thread::Thread(bool /*canCallJava*/) {}

Thread::~Thread() {}

status_t Thread::readyToRun() {
    return OK;
}

// Returns INVALID_OPERATION while an earlier run is still looping. The new thread blocks on mLock
// in trampoline until this call has recorded mThread and unlocked.
status_t Thread::run(const char* name, int32_t priority, size_t stack) {
    mLock.lock();
    if (mRunning) {
        mLock.unlock();
        return INVALID_OPERATION;
    }
    mStatus = OK;
    mExitPending = false;
    mHasThread = false;
    mName = ShortThreadName(name);
    mPriority = priority;
    // The new thread owns this reference until its first loop; it keeps us alive meanwhile.
    mHoldSelf = this;
    mRunning = true;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Detached, so the end of the thread is reported through mRunning and mThreadExitedCondition
    // rather than pthread_join.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stack) pthread_attr_setstacksize(&attr, stack);
    pthread_t thread;
    int error = pthread_create(&thread, &attr, trampoline, this);
    pthread_attr_destroy(&attr);
    if (error != 0) {
        mStatus = UNKNOWN_ERROR;
        mRunning = false;
        // Dropping what may be the last reference deletes us: do it after unlocking.
        sp<Thread> self = std::move(mHoldSelf);
        mLock.unlock();
        return UNKNOWN_ERROR;
    }
    mThread = thread;
    mHasThread = true;
    mLock.unlock();
    return OK;
}

void* Thread::trampoline(void* arg) {
    Thread* const self = static_cast<Thread*>(arg);
    sp<Thread> strong;
    {
        Mutex::Autolock lock(self->mLock);
        // Taking the lock here waits for run to finish, and moves the keep-alive reference onto
        // this thread's stack.
        strong = self->mHoldSelf;
        self->mHoldSelf.clear();
        self->mTid = CurrentTid();
    }
    if (!self->mName.empty()) pthread_setname_np(pthread_self(), self->mName.c_str());
    if (self->mPriority != PRIORITY_DEFAULT) {
        // Refused for unprivileged callers asking for more favourable values: keep running.
        setpriority(PRIO_PROCESS, static_cast<id_t>(self->mTid), self->mPriority);
    }
    wp<Thread> weak(strong);

    bool first = true;
    for (;;) {
        bool again;
        if (first) {
            first = false;
            // A failing readyToRun becomes the status that join returns, and threadLoop is then
            // never called.
            self->mStatus = self->readyToRun();
            again = self->mStatus == OK && !self->exitPending();
            if (again) again = self->threadLoop();
        } else {
            again = self->threadLoop();
        }
        {
            Mutex::Autolock lock(self->mLock);
            // A requestExit made during threadLoop wins here even when threadLoop asked to
            // continue.
            if (!again || self->mExitPending) {
                self->mExitPending = true;
                self->mRunning = false;
                self->mTid = -1;
                self->mHasThread = false;
                self->mThreadExitedCondition.broadcast();
                break;
            }
        }
        // Between loops hold only a weak reference, so the owner may let the object go.
        strong.clear();
        strong = weak.promote();
        if (strong == nullptr) break;
    }
    return nullptr;
}

void Thread::requestExit() {
    Mutex::Autolock lock(mLock);
    mExitPending = true;
}

status_t Thread::requestExitAndWait() {
    Mutex::Autolock lock(mLock);
    // Waiting on itself would deadlock, since mRunning clears only at the end of this same
    // thread's loop.
    if (mHasThread && pthread_equal(mThread, pthread_self())) return WOULD_BLOCK;
    mExitPending = true;
    while (mRunning) mThreadExitedCondition.wait(mLock);
    // The request is withdrawn once the thread has stopped, so exitPending reads false afterwards.
    mExitPending = false;
    return mStatus;
}

status_t Thread::join() {
    Mutex::Autolock lock(mLock);
    if (mHasThread && pthread_equal(mThread, pthread_self())) return WOULD_BLOCK;
    while (mRunning) mThreadExitedCondition.wait(mLock);
    return mStatus;
}

bool Thread::isRunning() const {
    Mutex::Autolock lock(mLock);
    return mRunning;
}

pid_t Thread::getTid() const {
    Mutex::Autolock lock(mLock);
    // Between run returning and trampoline taking the lock, mTid has not yet been set for this
    // run.
    return mRunning ? mTid : -1;
}

bool Thread::exitPending() const {
    Mutex::Autolock lock(mLock);
    return mExitPending;
}

}  // namespace android
