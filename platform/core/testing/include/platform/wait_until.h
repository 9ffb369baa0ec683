// Test hook: waiting for something another thread or process does that gives no event to wait
// on (a log line, a file's page residency, a thread's state in procfs, a registration) by
// asking again and again until a time limit.
#pragma once

#include <chrono>
#include <functional>

namespace platform {

// Calls done() until it returns true, pausing `step` between calls, and returns true then.
// Returns false when done() is still false at `timeout` from now. done() is called at least
// once, and once more at or after the time limit, so a condition that came true just in time
// counts even when a call took long. Pick a step that matches what done() costs: a millisecond
// for an atomic flag, tens of milliseconds for reading a file or asking another process.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
               std::chrono::microseconds step = std::chrono::milliseconds(1));

}  // namespace platform
