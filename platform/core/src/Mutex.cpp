/*
 * Wraps pthread mutexes and condition variables and returns each pthread error negated as a
 * status_t, so 0 is success and EBUSY comes back as -EBUSY. Both timed calls turn a relative
 * nanosecond time-out into an absolute CLOCK_MONOTONIC deadline through MonotonicDeadline.
 * Condition sets its clock to CLOCK_MONOTONIC so that its timed wait measures against that same
 * clock. SHARED selects process-shared attributes for either type. Condition waits use Mutex's
 * pthread handle directly, so the caller must hold that mutex.
 */
#include <utils/Condition.h>
#include <utils/Mutex.h>

#include <cerrno>
#include <ctime>

namespace android {
namespace {

// Negative times clamp to zero, and the nanosecond carry is handled apart to keep tv_nsec below
// one second: tv_nsec 900000000 plus reltime 1500000000 gives total 1400000000, so tv_sec gains 1
// + 1 and tv_nsec becomes 400000000.
struct timespec MonotonicDeadline(nsecs_t reltime) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    if (reltime < 0) reltime = 0;
    nsecs_t total = static_cast<nsecs_t>(ts.tv_nsec) + reltime % 1000000000;
    ts.tv_sec += static_cast<time_t>(reltime / 1000000000 + total / 1000000000);
    ts.tv_nsec = static_cast<long>(total % 1000000000);
    return ts;
}

}  // namespace

Mutex::Mutex() {
    pthread_mutex_init(&mMutex, nullptr);
}

Mutex::Mutex(const char* /*name*/) {
    pthread_mutex_init(&mMutex, nullptr);
}

// Any type other than SHARED gets default attributes.
Mutex::Mutex(int type, const char* /*name*/) {
    if (type == SHARED) {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
        pthread_mutex_init(&mMutex, &attr);
        pthread_mutexattr_destroy(&attr);
    } else {
        pthread_mutex_init(&mMutex, nullptr);
    }
}

Mutex::~Mutex() {
    pthread_mutex_destroy(&mMutex);
}

status_t Mutex::lock() {
    return -pthread_mutex_lock(&mMutex);
}

void Mutex::unlock() {
    pthread_mutex_unlock(&mMutex);
}

status_t Mutex::tryLock() {
    return -pthread_mutex_trylock(&mMutex);
}

status_t Mutex::timedLock(nsecs_t timeoutNs) {
    struct timespec deadline = MonotonicDeadline(timeoutNs);
    return -pthread_mutex_clocklock(&mMutex, CLOCK_MONOTONIC, &deadline);
}

Condition::Condition() : Condition(PRIVATE) {}

Condition::Condition(int type) {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // This must match the clock MonotonicDeadline reads, or waitRelative would compare a monotonic
    // deadline against the realtime clock.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    if (type == SHARED) pthread_condattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_cond_init(&mCond, &attr);
    pthread_condattr_destroy(&attr);
}

Condition::~Condition() {
    pthread_cond_destroy(&mCond);
}

status_t Condition::wait(Mutex& mutex) {
    return -pthread_cond_wait(&mCond, &mutex.mMutex);
}

status_t Condition::waitRelative(Mutex& mutex, nsecs_t reltime) {
    struct timespec deadline = MonotonicDeadline(reltime);
    // Gives -ETIMEDOUT once the deadline passes, and the mutex is held again on return in either
    // case.
    return -pthread_cond_timedwait(&mCond, &mutex.mMutex, &deadline);
}

void Condition::signal() {
    pthread_cond_signal(&mCond);
}

void Condition::broadcast() {
    pthread_cond_broadcast(&mCond);
}

}  // namespace android
