#include "held_lookup.h"

#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace mlcert_test {
namespace {

struct State {
    std::mutex lock;
    std::condition_variable changed;
    std::string name;  // empty: nothing held back
    bool held = false;
    int asked = 0;
    int inside = 0;
};

State& Held() {
    // The State is never deleted, so lookups during or after static destruction still find a live
    // State.
    static auto* state = new State;  // outlives static destructors and late lookups
    return *state;
}

using Getaddrinfo = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

Getaddrinfo Real() {
    // RTLD_NEXT finds the next getaddrinfo after this one, the C library's; it is looked up once
    // and cached.
    static Getaddrinfo real = reinterpret_cast<Getaddrinfo>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return real;
}

}  // namespace

HeldLookup::HeldLookup(const std::string& name) {
    State& state = Held();
    std::lock_guard<std::mutex> hold(state.lock);
    state.name = name;
    state.held = true;
    // Each new HeldLookup starts the WaitUntilAsked count at zero.
    state.asked = 0;
}

HeldLookup::~HeldLookup() {
    Release();
    State& state = Held();
    std::unique_lock<std::mutex> hold(state.lock);
    state.changed.wait_for(hold, std::chrono::seconds(20), [&] { return state.inside == 0; });
    state.name.clear();
}

void HeldLookup::Release() {
    State& state = Held();
    std::lock_guard<std::mutex> hold(state.lock);
    state.held = false;
    state.changed.notify_all();
}

bool HeldLookup::WaitUntilAsked() {
    State& state = Held();
    std::unique_lock<std::mutex> hold(state.lock);
    return state.changed.wait_for(hold, std::chrono::seconds(20), [&] { return state.asked > 0; });
}

int HeldLookup::waiting() const {
    State& state = Held();
    std::lock_guard<std::mutex> hold(state.lock);
    return state.held ? state.inside : 0;
}

}  // namespace mlcert_test

// Stands in front of the C library's getaddrinfo for the whole process.
extern "C" __attribute__((visibility("default"))) int getaddrinfo(const char* node,
                                                                  const char* service,
                                                                  const addrinfo* hints,
                                                                  addrinfo** found) {
    using mlcert_test::Held;
    mlcert_test::State& state = Held();
    {
        std::unique_lock<std::mutex> hold(state.lock);
        // A null node, no held name, or any other name goes to the C library unchanged.
        if (node == nullptr || state.name.empty() || state.name != node) {
            hold.unlock();
            return mlcert_test::Real()(node, service, hints, found);
        }
        ++state.asked;
        ++state.inside;
        state.changed.notify_all();
        state.changed.wait_for(hold, std::chrono::seconds(20), [&] { return !state.held; });
    }
    // The service, hints and result pointer go through as given; only the node becomes the
    // loopback address. The lock is not held here, so a slow resolution does not block Release.
    int rc = mlcert_test::Real()("127.0.0.1", service, hints, found);
    std::lock_guard<std::mutex> hold(state.lock);
    // Dropping inside and notifying wakes a destructor that is waiting for the last held lookup.
    --state.inside;
    state.changed.notify_all();
    return rc;
}
