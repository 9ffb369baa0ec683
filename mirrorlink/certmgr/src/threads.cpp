/*
 * Starts threads for a handle and keeps them joinable. Each thread flags itself done when it ends,
 * and StartThread joins the flagged threads before creating another. JoinAndDeleteThreadList joins
 * whatever remains before freeing the list. The flag is shared by the thread and its list entry,
 * so either may outlive the other.
 */
#include "threads.h"

#include <atomic>
#include <memory>
#include <new>
#include <vector>

#include <utils/Mutex.h>

namespace mlcert {
namespace {

struct Tracked {
    oxel_osal_thread_entry entry;
    void* argument;
    std::shared_ptr<std::atomic<bool>> done;
};

// Marks the thread finished when it ends, also through oxel_osal_thread_exit (which runs
// thread-local destructors).
struct DoneMarker {
    std::shared_ptr<std::atomic<bool>> done;
    ~DoneMarker() {
        if (done) done->store(true);
    }
};

void* Trampoline(void* raw) {
    std::unique_ptr<Tracked> tracked(static_cast<Tracked*>(raw));
    // There is one marker per thread, and it sets the flag only after entry has finished, so a
    // flagged thread has no work left to wait on.
    thread_local DoneMarker marker;
    marker.done = tracked->done;
    oxel_osal_thread_entry entry = tracked->entry;
    void* argument = tracked->argument;
    tracked.reset();
    return entry(argument);
}

}  // namespace
}  // namespace mlcert

struct CertThreadList {
    android::Mutex lock;
    struct Item {
        uint64_t thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Item> items;  // guarded by lock
};

namespace mlcert {

CertThreadList* NewThreadList() {
    return new (std::nothrow) CertThreadList;
}

void JoinAndDeleteThreadList(CertThreadList* list) {
    if (list == nullptr) return;
    std::vector<CertThreadList::Item> items;
    {
        android::Mutex::Autolock hold(list->lock);
        // The items are swapped out under the lock so the joins below, which may block, run
        // without holding it.
        items.swap(list->items);
    }
    for (const auto& item : items) oxel_osal_thread_join(item.thread, nullptr);
    delete list;
}

uint32_t StartThread(CertmgrHandle* handle, oxel_osal_thread_entry entry, void* argument) {
    CertThreadList* list = handle->threads;
    std::vector<uint64_t> finished;
    {
        android::Mutex::Autolock hold(list->lock);
        for (auto it = list->items.begin(); it != list->items.end();) {
            if (it->done->load()) {
                finished.push_back(it->thread);
                it = list->items.erase(it);
            } else {
                ++it;
            }
        }
    }
    // These joins run outside the lock, so other starts are not held up by them.
    for (uint64_t thread : finished) oxel_osal_thread_join(thread, nullptr);

    auto* tracked = new (std::nothrow) Tracked{entry, argument, nullptr};
    if (tracked == nullptr) return OXEL_OSAL_ERROR_NO_MEMORY;
    tracked->done = std::make_shared<std::atomic<bool>>(false);
    auto done = tracked->done;
    uint64_t thread = 0;
    uint32_t rc = oxel_osal_thread_create(&thread, Trampoline, tracked, 0);
    if (rc != 0) {
        // No thread took ownership of tracked, so it is freed here.
        delete tracked;
        return rc;
    }
    // A thread that ends before this push is still recorded with its flag already set, and it is
    // reaped at the next start.
    android::Mutex::Autolock hold(list->lock);
    list->items.push_back({thread, done});
    return 0;
}

}  // namespace mlcert
