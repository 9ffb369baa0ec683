// Starting the runtime's own threads.
#pragma once

#include <functional>

#include <vendor_export.h>

namespace android {
namespace hardware {
namespace details {

// Starts a detached thread named name (at most 15 characters) that runs body, and returns
// once the thread is running. A thread still being set up while another thread forks could
// leave the child with a lock held by nobody (the allocator's, for instance); returning
// only when the new thread runs keeps a later fork from catching it half-made.
VENDOR_EXPORT void startRuntimeThread(const char* name, std::function<void()> body);

}  // namespace details
}  // namespace hardware
}  // namespace android
