#include "platform/sync_watch.h"

#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {
namespace {

const auto kLongestWait = std::chrono::seconds(20);

struct State {
    std::mutex lock;
    std::condition_variable changed;
    bool watching = false;
    std::vector<SyncEvent> events;
    int folder_error = 0;   // 0: folder syncs go through
    std::string hold_mark;  // empty: nothing held
    int held = 0;           // syncs waiting inside a hold
};

State& Watched() {
    static auto* state = new State;  // outlives static destructors and late syncs
    return *state;
}

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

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
    if (state.watching) state.events.push_back(std::move(event));
}

}  // namespace

SyncWatch::SyncWatch() {
    State& state = Watched();
    std::lock_guard<std::mutex> hold(state.lock);
    state.watching = true;
    state.events.clear();
    state.folder_error = 0;
    state.hold_mark.clear();
}

SyncWatch::~SyncWatch() {
    Release();
    State& state = Watched();
    std::unique_lock<std::mutex> hold(state.lock);
    state.changed.wait_for(hold, kLongestWait, [&] { return state.held == 0; });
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
    State& state = Watched();
    std::lock_guard<std::mutex> hold(state.lock);
    state.hold_mark = mark;
}

bool SyncWatch::WaitUntilHeld() const {
    State& state = Watched();
    std::unique_lock<std::mutex> hold(state.lock);
    return state.changed.wait_for(hold, kLongestWait, [&] { return state.held > 0; });
}

void SyncWatch::Release() {
    State& state = Watched();
    std::lock_guard<std::mutex> hold(state.lock);
    state.hold_mark.clear();
    state.changed.notify_all();
}

}  // namespace platform

// Stand in front of the C library's calls for the whole process.
extern "C" __attribute__((visibility("default"))) int fsync(int fd) {
    using platform::State;
    static auto real = platform::Next<int (*)(int)>("fsync");
    State& state = platform::Watched();
    struct stat st;
    bool folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    std::string name;
    {
        std::unique_lock<std::mutex> hold(state.lock);
        if (!state.watching) {
            hold.unlock();
            return real(fd);
        }
        hold.unlock();
        name = platform::NameOf(fd);
        hold.lock();
        if (folder && state.folder_error != 0) {
            state.events.push_back({"fsync", name, ""});
            errno = state.folder_error;
            return -1;
        }
        if (!folder && !state.hold_mark.empty() &&
            name.find(state.hold_mark) != std::string::npos) {
            ++state.held;
            state.changed.notify_all();
            state.changed.wait_for(hold, platform::kLongestWait,
                                   [&] { return state.hold_mark.empty(); });
            --state.held;
            state.changed.notify_all();
        }
    }
    int rc = real(fd);
    int saved = errno;
    platform::Record({"fsync", name, ""});
    errno = saved;
    return rc;
}

extern "C" __attribute__((visibility("default"))) int rename(const char* from, const char* to) {
    static auto real = platform::Next<int (*)(const char*, const char*)>("rename");
    int rc = real(from, to);
    int saved = errno;
    if (rc == 0) platform::Record({"rename", from, to});
    errno = saved;
    return rc;
}
