// Queues live in a registry keyed by id; every call holds a shared reference while it
// works, so a close that races with a blocked receive cannot free the queue under it.
#include "msg_wrapper/msg_queue.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

// There is one Queue per id. lock guards every other field, and ready is notified once per send
// and for every receiver on close.
struct Queue {
    std::mutex lock;
    std::condition_variable ready;
    std::deque<std::vector<uint8_t>> messages;
    // Holds the sum of the waiting messages' sizes, at most 4096 × 1024 = 4,194,304, which fits in
    // uint32_t.
    uint32_t bytes = 0;
    uint32_t waiting = 0;  // receivers blocked in ready
    // Once set, sends return MSG_QUEUE_CLOSED, and so do receivers that still hold a reference.
    bool closed = false;
};

std::mutex registry_lock;
std::map<uint64_t, std::shared_ptr<Queue>>& Registry() {
    // Allocated and never deleted, so calls made while statics are being destroyed still reach a
    // live map.
    static auto* queues = new std::map<uint64_t, std::shared_ptr<Queue>>();
    return *queues;
}
// Starts at 1 and only grows under registry_lock, so 0 is never an id and no id is reused.
uint64_t next_id = 1;

std::shared_ptr<Queue> Find(uint64_t id) {
    std::lock_guard<std::mutex> guard(registry_lock);
    auto it = Registry().find(id);
    // The returned reference keeps the queue alive after a close removes it from the map.
    return it == Registry().end() ? nullptr : it->second;
}

}  // namespace

extern "C" int msg_queue_init(uint64_t* queue_id) {
    if (!queue_id) return MSG_QUEUE_BAD_ARGUMENT;
    // Allocated before registry_lock is taken, so the lock is held only for the insert.
    std::shared_ptr<Queue> queue(new (std::nothrow) Queue());
    if (!queue) return MSG_QUEUE_NO_MEMORY;
    std::lock_guard<std::mutex> guard(registry_lock);
    uint64_t id = next_id++;
    Registry()[id] = std::move(queue);
    *queue_id = id;
    return MSG_QUEUE_OK;
}

extern "C" int msg_queue_send_message(uint64_t queue_id, const void* message, uint32_t size) {
    if (!message || size == 0 || size > MSG_QUEUE_MAX_MESSAGE) return MSG_QUEUE_BAD_ARGUMENT;
    std::shared_ptr<Queue> queue = Find(queue_id);
    if (!queue) return MSG_QUEUE_UNKNOWN;
    const uint8_t* bytes = static_cast<const uint8_t*>(message);
    {
        std::lock_guard<std::mutex> guard(queue->lock);
        // A sender that found the queue just before a close ends here.
        if (queue->closed) return MSG_QUEUE_CLOSED;
        if (queue->messages.size() >= MSG_QUEUE_MAX_MESSAGES) return MSG_QUEUE_FULL;
        queue->messages.emplace_back(bytes, bytes + size);
        queue->bytes += size;
    }
    // Notified after the lock is released; one message can satisfy only one receiver.
    queue->ready.notify_one();
    return MSG_QUEUE_OK;
}

extern "C" int msg_queue_get_num_of_messages(uint64_t queue_id, uint32_t* bytes) {
    if (!bytes) return MSG_QUEUE_BAD_ARGUMENT;
    std::shared_ptr<Queue> queue = Find(queue_id);
    if (!queue) return MSG_QUEUE_UNKNOWN;
    std::lock_guard<std::mutex> guard(queue->lock);
    *bytes = queue->bytes;
    return MSG_QUEUE_OK;
}

extern "C" int msg_queue_get_num_of_waiting_receivers(uint64_t queue_id, uint32_t* receivers) {
    if (!receivers) return MSG_QUEUE_BAD_ARGUMENT;
    std::shared_ptr<Queue> queue = Find(queue_id);
    if (!queue) return MSG_QUEUE_UNKNOWN;
    std::lock_guard<std::mutex> guard(queue->lock);
    *receivers = queue->waiting;
    return MSG_QUEUE_OK;
}

namespace {

int Receive(uint64_t queue_id, uint32_t* size, void* buffer, bool wait) {
    if (!size || !buffer) return MSG_QUEUE_BAD_ARGUMENT;
    std::shared_ptr<Queue> queue = Find(queue_id);
    if (!queue) return MSG_QUEUE_UNKNOWN;
    std::unique_lock<std::mutex> guard(queue->lock);
    if (wait) {
        ++queue->waiting;
        // The predicate covers both a message sent before the wait began and spurious wakeups.
        // waiting is what msg_queue_get_num_of_waiting_receivers reports.
        queue->ready.wait(guard, [&] { return queue->closed || !queue->messages.empty(); });
        --queue->waiting;
    }
    if (queue->closed) return MSG_QUEUE_CLOSED;
    if (queue->messages.empty()) return MSG_QUEUE_EMPTY;
    std::vector<uint8_t>& oldest = queue->messages.front();
    // The message stays at the front and *size is left unchanged, so a larger buffer can take it
    // on the next call.
    if (oldest.size() > *size) return MSG_QUEUE_TOO_SMALL;
    memcpy(buffer, oldest.data(), oldest.size());
    *size = static_cast<uint32_t>(oldest.size());
    // For example, with 68 bytes waiting, taking a 28-byte message leaves 40.
    queue->bytes -= *size;
    queue->messages.pop_front();
    return MSG_QUEUE_OK;
}

}  // namespace

extern "C" int msg_queue_receive_message(uint64_t queue_id, uint32_t* size, void* buffer) {
    return Receive(queue_id, size, buffer, true);
}

extern "C" int msg_queue_try_receive_message(uint64_t queue_id, uint32_t* size, void* buffer) {
    return Receive(queue_id, size, buffer, false);
}

extern "C" int msg_queue_close(uint64_t queue_id) {
    std::shared_ptr<Queue> queue;
    {
        std::lock_guard<std::mutex> guard(registry_lock);
        auto it = Registry().find(queue_id);
        if (it == Registry().end()) return MSG_QUEUE_UNKNOWN;
        // Once the entry is erased, Find and a second close report MSG_QUEUE_UNKNOWN, while this
        // local keeps the queue alive for the steps below.
        queue = std::move(it->second);
        Registry().erase(it);
    }
    {
        std::lock_guard<std::mutex> guard(queue->lock);
        queue->closed = true;
        queue->messages.clear();
        queue->bytes = 0;
    }
    // Every blocked receiver wakes, sees closed and returns MSG_QUEUE_CLOSED.
    queue->ready.notify_all();
    return MSG_QUEUE_OK;
}
