/*
 * Keeps a process-wide list of Loopers under one lock, so that a test stepping the clock can wake
 * every framework thread to recheck its deadlines.
 */
#include "timer_registry.h"

#include <algorithm>
#include <vector>

namespace osal {
namespace {

android::Mutex& RegistryLock() {
    static android::Mutex* lock = new android::Mutex;  // outlives static destructors
    return *lock;
}

std::vector<android::Looper*>& Loopers() {
    static auto* loopers = new std::vector<android::Looper*>;
    return *loopers;
}

}  // namespace

void RegisterTimerLooper(android::Looper* looper) {
    android::Mutex::Autolock hold(RegistryLock());
    Loopers().push_back(looper);
}

void UnregisterTimerLooper(android::Looper* looper) {
    android::Mutex::Autolock hold(RegistryLock());
    auto& loopers = Loopers();
    // Removes every entry for the looper, so one that was registered twice is gone after a single
    // call.
    loopers.erase(std::remove(loopers.begin(), loopers.end(), looper), loopers.end());
}

void WakeTimerLoopers() {
    android::Mutex::Autolock hold(RegistryLock());
    // Wakes under the registry lock, so a looper cannot be unregistered while this loop is
    // reaching it.
    for (android::Looper* looper : Loopers()) looper->wake();
}

}  // namespace osal
