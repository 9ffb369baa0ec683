// TaskRunner: runs queued tasks one after another on its own thread (started with the
// first task). A passthrough wrapper uses it for its one-way calls.
#pragma once

#include <functional>
#include <memory>

#include <vendor_export.h>

namespace android {
namespace hardware {
namespace details {

class TaskQueue;

class VENDOR_EXPORT TaskRunner {
  public:
    TaskRunner();
    // Tasks still waiting are dropped; a running task finishes on its own thread.
    ~TaskRunner();
    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;

    // At most limit tasks may wait (the running one not counted).
    void start(size_t limit);
    // Queues task; false (and the task is dropped) when limit tasks are already waiting.
    bool push(const std::function<void()>& task);

  private:
    std::shared_ptr<TaskQueue> mQueue;
};

}  // namespace details
}  // namespace hardware
}  // namespace android
