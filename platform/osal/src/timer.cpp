/*
 * Runs software timers on one Looper thread per framework. Create registers a disarmed timer,
 * start posts a delayed message to the Looper, and on the framework thread handleMessage runs the
 * callback and re-posts repeating timers. All arming state is changed under the framework's lock,
 * and each registered timer holds one strong reference taken for the framework, dropped on free or
 * uninit. Uninit stops and joins the thread before it releases the timers, so no callback of that
 * framework runs after it returns.
 */
#include <pthread.h>
#include <atomic>
#include <new>
#include <set>
#include <string>

#include <utils/Looper.h>
#include <utils/Mutex.h>
#include <utils/Timers.h>

#include "oxel_osal_timer.h"

// A timer is a message handler of its framework's Looper. Every arming gets a new
// generation number carried as the message's `what`, so an expiry of an earlier arming that
// raced a stop or restart is recognised and dropped.
struct oxel_osal_timer : public android::MessageHandler {
    oxel_osal_timer_framework* framework = nullptr;
    std::string name;
    // first_ms is the delay used when start is given 0, and period_ms is the delay between
    // repeats.
    bool repeat = false;
    uint32_t first_ms = 0;
    uint32_t period_ms = 0;
    oxel_osal_timer_callback callback = nullptr;
    void* user = nullptr;
    // Guarded by the framework's lock.
    int generation = 0;
    // Set once the timer is freed, so an expiry already taken off the queue still does nothing.
    bool freed = false;

    void handleMessage(const android::Message& message) override;
};

struct oxel_osal_timer_framework {
    android::sp<android::Looper> looper;
    pthread_t thread{};
    // Checked after each return from pollOnce, and set by uninit before it wakes the Looper.
    std::atomic<bool> stopping{false};
    uint32_t tick_ms = 0;
    android::Mutex lock;
    std::set<oxel_osal_timer*> timers;  // the live ones, each holding one reference

    nsecs_t Delay(uint32_t ms) const {
        uint64_t rounded = ms;
        // Rounds up to a whole number of ticks: a tick of 10 turns 25 ms into 30 and leaves 0 as
        // 0, while a tick of 0 or 1 leaves ms unchanged. The 64-bit sum cannot overflow for any
        // 32-bit ms and tick.
        if (tick_ms > 1) rounded = (rounded + tick_ms - 1) / tick_ms * tick_ms;
        return ms2ns(static_cast<nsecs_t>(rounded));
    }

    // Arms timer for ms from now; the caller holds lock.
    void ArmLocked(oxel_osal_timer* timer, uint32_t ms) {
        // Earlier postings are removed and the generation is bumped before posting, so at most one
        // message of the timer stays queued, and any copy already being delivered no longer
        // matches.
        looper->removeMessages(timer);
        timer->generation++;
        looper->sendMessageDelayed(Delay(ms), timer, android::Message(timer->generation));
    }

    void DisarmLocked(oxel_osal_timer* timer) {
        timer->generation++;
        looper->removeMessages(timer);
    }
};

void oxel_osal_timer::handleMessage(const android::Message& message) {
    {
        android::Mutex::Autolock hold(framework->lock);
        // A stale message from an arming that was later stopped, restarted or freed carries an
        // older generation and is dropped.
        if (freed || message.what != generation) return;
        // A repeating timer is re-posted before its callback runs, so its period counts from this
        // expiry, and a stop made inside the callback cancels the new posting.
        if (repeat) framework->ArmLocked(this, period_ms);
    }
    // Called after the lock is released, so a callback can call start, stop or free on this
    // framework without waiting on a lock that would still be held.
    callback(user);
}

namespace {

thread_local oxel_osal_timer_framework* t_running_framework = nullptr;

void* FrameworkLoop(void* raw) {
    auto* framework = static_cast<oxel_osal_timer_framework*>(raw);
    // Recorded so that uninit can tell when it is called from a callback on this thread, which
    // could not join itself. The loop then blocks in pollOnce with no timeout until a message is
    // due or wake is called.
    t_running_framework = framework;
    while (!framework->stopping.load()) framework->looper->pollOnce(-1);
    return nullptr;
}

bool Owns(oxel_osal_timer_framework* framework, oxel_osal_timer* timer) {
    return framework->timers.count(timer) != 0;
}

}  // namespace

extern "C" {

uint32_t oxel_osal_timer_framework_init(uint32_t tick_ms, oxel_osal_timer_framework** framework) {
    if (framework == nullptr) return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    *framework = nullptr;
    auto* made = new (std::nothrow) oxel_osal_timer_framework;
    if (made == nullptr) return OXEL_OSAL_ERROR_NO_MEMORY;
    made->tick_ms = tick_ms;
    // The Looper must exist before the thread starts, because FrameworkLoop polls it at once.
    made->looper = new android::Looper(false);
    if (pthread_create(&made->thread, nullptr, FrameworkLoop, made) != 0) {
        // Deleting the framework here also drops its reference to the new Looper.
        delete made;
        return OXEL_OSAL_ERROR_FAILURE;
    }
    *framework = made;
    return OXEL_OSAL_SUCCESS;
}

uint32_t oxel_osal_timer_framework_uninit(oxel_osal_timer_framework* framework) {
    if (framework == nullptr) return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    // From a callback on the framework's own thread, the join below would wait on itself, so the
    // call fails instead.
    if (t_running_framework == framework) return OXEL_OSAL_ERROR_FAILURE;
    framework->stopping.store(true);
    framework->looper->wake();
    // Joined before the timers are released, so no handleMessage is running or can start while
    // they are.
    pthread_join(framework->thread, nullptr);
    {
        android::Mutex::Autolock hold(framework->lock);
        for (oxel_osal_timer* timer : framework->timers) {
            // Marked freed as well, so a timer the Looper still references ignores any later
            // message.
            timer->freed = true;
            framework->looper->removeMessages(timer);
            timer->decStrong(framework);
        }
        framework->timers.clear();
    }
    delete framework;
    return OXEL_OSAL_SUCCESS;
}

uint32_t oxel_osal_timer_create(oxel_osal_timer_framework* framework, const char* name,
                                uint32_t repeat, uint32_t first_ms, uint32_t period_ms,
                                oxel_osal_timer_callback callback, void* user,
                                oxel_osal_timer** timer) {
    if (framework == nullptr || callback == nullptr || timer == nullptr) {
        return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    }
    auto* made = new (std::nothrow) oxel_osal_timer;
    if (made == nullptr) return OXEL_OSAL_ERROR_NO_MEMORY;
    made->framework = framework;
    // A null name is kept as an empty string.
    made->name = name != nullptr ? name : "";
    made->repeat = repeat != 0;
    made->first_ms = first_ms;
    made->period_ms = period_ms;
    made->callback = callback;
    made->user = user;
    // This reference stands for the timer's place in the framework's set. The timer stays disarmed
    // until oxel_osal_timer_start.
    made->incStrong(framework);
    android::Mutex::Autolock hold(framework->lock);
    framework->timers.insert(made);
    *timer = made;
    return OXEL_OSAL_SUCCESS;
}

uint32_t oxel_osal_timer_start(oxel_osal_timer_framework* framework, oxel_osal_timer* timer,
                               uint32_t period_ms) {
    if (framework == nullptr || timer == nullptr) return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    android::Mutex::Autolock hold(framework->lock);
    // Rejects a timer already freed or belonging to another framework before any of its fields are
    // touched.
    if (!Owns(framework, timer)) return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    // A nonzero period_ms overrides the stored first delay for this arming only: start(t, 0) with
    // first_ms 500 waits 500 ms, while start(t, 200) waits 200 ms. Restarting an armed timer
    // replaces its pending expiry.
    framework->ArmLocked(timer, period_ms != 0 ? period_ms : timer->first_ms);
    return OXEL_OSAL_SUCCESS;
}

uint32_t oxel_osal_timer_stop(oxel_osal_timer_framework* framework, oxel_osal_timer* timer) {
    if (framework == nullptr || timer == nullptr) return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    android::Mutex::Autolock hold(framework->lock);
    if (!Owns(framework, timer)) return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    // Stopping leaves the timer registered, so it can be started again. Stopping a disarmed timer
    // only bumps the generation.
    framework->DisarmLocked(timer);
    return OXEL_OSAL_SUCCESS;
}

uint32_t oxel_osal_timer_free(oxel_osal_timer_framework* framework, oxel_osal_timer* timer) {
    if (framework == nullptr || timer == nullptr) return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    android::Mutex::Autolock hold(framework->lock);
    if (!Owns(framework, timer)) return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    // Free stops the timer first, so no queued message remains for it.
    framework->DisarmLocked(timer);
    timer->freed = true;
    framework->timers.erase(timer);
    // A running callback keeps the object alive through the Looper's own reference.
    timer->decStrong(framework);
    return OXEL_OSAL_SUCCESS;
}

}  // extern "C"
