#include "platform/wait_until.h"

#include <algorithm>
#include <thread>

namespace platform {

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
               std::chrono::microseconds step) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        // Read before the call: a call that ends past the limit was still made in time.
        const Clock::time_point now = Clock::now();
        if (done()) return true;
        if (now >= deadline) return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(step, deadline - now));
    }
}

}  // namespace platform
