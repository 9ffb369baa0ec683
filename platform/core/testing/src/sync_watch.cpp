/*
 * Interposes fsync, rename and flock and drives all three from one shared State. While a SyncWatch
 * lives they record events, can fail directory fsyncs and can block at one hold point until
 * Release. The real functions are found with dlsym(RTLD_NEXT) on first use. Every State field is
 * guarded by State::lock. The condition variable changed is notified whenever held, returned or
 * the hold point changes: that is how Start learns a call reached its hold, how Release wakes held
 * calls and how the destructor waits for them to leave. Every wait is bounded by kLongestWait.
 */
#include "platform/sync_watch.h"

#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {
namespace {

// Bounds every wait. A hold not released within 20 s lets the call go on.
const auto kLongestWait = std::chrono::seconds(20);

enum class HoldPoint { kNone, kFileSync, kRename, kLock };

struct State {
    std::mutex lock;
    std::condition_variable changed;
    bool watching = false;
    std::vector<SyncEvent> events;
    int folder_error = 0;  // 0: folder syncs go through
    HoldPoint hold_point = HoldPoint::kNone;
    std::string hold_mark;
    // Counts calls across all threads, so Start can see that a call reached the hold and the
    // destructor can wait for them all to leave.
    int held = 0;           // calls waiting inside a hold
    bool returned = false;  // the call that Start began has returned
};

State& Watched() {
    // Never freed, so a sync run from a static destructor still finds the state.
    static auto* state = new State;  // outlives static destructors and late syncs
    return *state;
}

template <typename Function>
Function Next(const char* name) {
    // RTLD_NEXT finds the next definition after this object, which is the C library's, skipping
    // these wrappers.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// readlink does not terminate its output, so the returned length is used. A failure gives an empty
// name.
std::string NameOf(int fd) {
    char link[64];
    char target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    return n < 0 ? std::string() : std::string(target, static_cast<size_t>(n));
}

void Record(SyncEvent event) {
    State& state = Watched();
    std::lock_guard<std::mutex> hold(state.lock);
    // Events that arrive outside a watch are dropped.
    if (state.watching) state.events.push_back(std::move(event));
}

bool HoldsAt(const State& state, HoldPoint point) {
    return state.watching && state.hold_point == point;
}

// Called with state.lock held: a call at `point` on `name` waits here while it is held.
void WaitIfHeld(State& state, std::unique_lock<std::mutex>& hold, HoldPoint point,
                const std::string& name) {
    if (!HoldsAt(state, point) || name.find(state.hold_mark) == std::string::npos) return;
    ++state.held;
    // Wakes Start, whose wait checks held > 0.
    state.changed.notify_all();
    // wait_for releases the lock while waiting, so Release can run. It returns once the hold point
    // is cleared, or after 20 s.
    state.changed.wait_for(hold, kLongestWait,
                           [&] { return state.hold_point == HoldPoint::kNone; });
    --state.held;
    // Wakes the destructor, which waits for held to reach 0.
    state.changed.notify_all();
}

void HoldAt(HoldPoint point, const std::string& mark) {
    State& state = Watched();
    std::lock_guard<std::mutex> hold(state.lock);
    // Replaces any earlier hold point and mark: there is one at a time.
    state.hold_point = point;
    state.hold_mark = mark;
}

}  // namespace

// Resets everything, so events of an earlier watch cannot show through. held is not reset, because
// calls from before may still be leaving.
SyncWatch::SyncWatch() {
    State& state = Watched();
    std::lock_guard<std::mutex> hold(state.lock);
    state.watching = true;
    state.events.clear();
    state.folder_error = 0;
    state.hold_point = HoldPoint::kNone;
    state.hold_mark.clear();
    state.returned = false;
}

SyncWatch::~SyncWatch() {
    // Finish releases the holds and joins the started call first, so the wait below covers only
    // other threads.
    Finish();
    State& state = Watched();
    std::unique_lock<std::mutex> hold(state.lock);
    state.changed.wait_for(hold, kLongestWait, [&] { return state.held == 0; });
    // After at most 20 s watching stops, whether or not every held call has left.
    state.watching = false;
    state.events.clear();
    state.folder_error = 0;
}

std::vector<SyncEvent> SyncWatch::Events() const {
    State& state = Watched();
    std::lock_guard<std::mutex> hold(state.lock);
    return state.events;
}

void SyncWatch::FailFolderSyncs(int error) {
    State& state = Watched();
    std::lock_guard<std::mutex> hold(state.lock);
    state.folder_error = error;
}

void SyncWatch::HoldFileSyncs(const std::string& mark) {
    HoldAt(HoldPoint::kFileSync, mark);
}

void SyncWatch::HoldRenames(const std::string& mark) {
    HoldAt(HoldPoint::kRename, mark);
}

void SyncWatch::HoldLocks(const std::string& mark) {
    HoldAt(HoldPoint::kLock, mark);
}

bool SyncWatch::Start(std::function<void()> call) {
    // If the earlier started call is still held, this join waits until its hold times out.
    if (started_.joinable()) started_.join();
    State& state = Watched();
    {
        std::lock_guard<std::mutex> hold(state.lock);
        // Cleared before the thread starts, so a true left by the previous call cannot end the
        // wait early.
        state.returned = false;
    }
    started_ = std::thread([call = std::move(call)] {
        call();
        State& state = Watched();
        std::lock_guard<std::mutex> hold(state.lock);
        state.returned = true;
        state.changed.notify_all();
    });
    std::unique_lock<std::mutex> hold(state.lock);
    // held counts calls on any thread, so a hold reached by another thread also ends the wait.
    // After 20 s with neither condition met, the result is false.
    state.changed.wait_for(hold, kLongestWait, [&] { return state.held > 0 || state.returned; });
    return state.held > 0;
}

void SyncWatch::Release() {
    State& state = Watched();
    std::lock_guard<std::mutex> hold(state.lock);
    // Clearing the point satisfies every waiter in WaitIfHeld and lets later calls pass.
    state.hold_point = HoldPoint::kNone;
    state.hold_mark.clear();
    state.changed.notify_all();
}

void SyncWatch::Finish() {
    Release();
    if (started_.joinable()) started_.join();
}

}  // namespace platform

// Stand in front of the C library's calls for the whole process.
extern "C" __attribute__((visibility("default"))) int fsync(int fd) {
    using platform::State;
    static auto real = platform::Next<int (*)(int)>("fsync");
    State& state = platform::Watched();
    struct stat st;
    // fstat decides folder or file before any locking.
    bool folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    std::string name;
    {
        std::unique_lock<std::mutex> hold(state.lock);
        if (!state.watching) {
            hold.unlock();
            // Outside a watch the call passes straight through.
            return real(fd);
        }
        // The lock is dropped around readlink and taken again before the state is read.
        hold.unlock();
        name = platform::NameOf(fd);
        hold.lock();
        // A failed folder sync is recorded at once, and the real fsync is never called.
        if (folder && state.folder_error != 0) {
            state.events.push_back({"fsync", name, ""});
            errno = state.folder_error;
            return -1;
        }
        // Only non-directories can be held here.
        if (!folder) platform::WaitIfHeld(state, hold, platform::HoldPoint::kFileSync, name);
    }
    int rc = real(fd);
    // Record locks a mutex, which may change errno, so the real call's errno is saved.
    int saved = errno;
    // Recorded after the real call, so events come in the order the calls ended.
    platform::Record({"fsync", name, ""});
    errno = saved;
    return rc;
}

extern "C" __attribute__((visibility("default"))) int rename(const char* from, const char* to) {
    static auto real = platform::Next<int (*)(const char*, const char*)>("rename");
    {
        platform::State& state = platform::Watched();
        std::unique_lock<std::mutex> hold(state.lock);
        if (platform::HoldsAt(state, platform::HoldPoint::kRename)) {
            // The source path is used as given, so no readlink is needed.
            platform::WaitIfHeld(state, hold, platform::HoldPoint::kRename, from);
        }
    }
    int rc = real(from, to);
    int saved = errno;
    // Only renames that succeeded are recorded.
    if (rc == 0) platform::Record({"rename", from, to});
    errno = saved;
    return rc;
}

extern "C" __attribute__((visibility("default"))) int flock(int fd, int operation) {
    static auto real = platform::Next<int (*)(int, int)>("flock");
    // Only blocking lock requests, LOCK_EX or LOCK_SH without LOCK_NB, can be held. Unlocks and
    // nonblocking tries go straight through.
    if ((operation & LOCK_NB) == 0 && (operation & (LOCK_EX | LOCK_SH)) != 0) {
        platform::State& state = platform::Watched();
        std::unique_lock<std::mutex> hold(state.lock);
        if (platform::HoldsAt(state, platform::HoldPoint::kLock)) {
            hold.unlock();
            // The name is looked up only while a lock hold is set, with the state lock dropped.
            std::string name = platform::NameOf(fd);
            hold.lock();
            platform::WaitIfHeld(state, hold, platform::HoldPoint::kLock, name);
        }
    }
    // The real flock runs after the hold ends and after State::lock has been released by the
    // scope's end.
    return real(fd, operation);
}
