/*
 * Keeps a process-wide list of system-property change callbacks, sorted from highest to lowest
 * priority, and runs all of them on each report. The list and its mutex are heap objects that are
 * never freed, so they stay usable during static destruction.
 */
#include <utils/misc.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace android {
namespace {

struct Registration {
    sysprop_change_callback callback;
    int priority;
};

std::mutex& Lock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::vector<Registration>& Callbacks() {
    static std::vector<Registration>* callbacks = new std::vector<Registration>;
    return *callbacks;
}

}  // namespace

void add_sysprop_change_callback(sysprop_change_callback cb, int priority) {
    std::lock_guard<std::mutex> lock(Lock());
    auto& list = Callbacks();
    for (const Registration& r : list) {
        // Registering the same callback again is ignored, and the callback keeps its first
        // priority.
        if (r.callback == cb) return;
    }
    // Inserts before the first entry of lower priority. Higher priorities therefore run first, and
    // equal ones run in registration order: adding 3 to [5, 3] gives [5, 3, new 3].
    auto pos = std::find_if(list.begin(), list.end(),
                            [priority](const Registration& r) { return r.priority < priority; });
    list.insert(pos, Registration{cb, priority});
}

void report_sysprop_change() {
    std::vector<Registration> copy;
    {
        std::lock_guard<std::mutex> lock(Lock());
        // Copies the list under the lock so callbacks run on a snapshot. One registered meanwhile
        // runs from the next report.
        copy = Callbacks();
    }
    // Run outside the lock: a callback may register another one.
    for (const Registration& r : copy) r.callback();
}

}  // namespace android
