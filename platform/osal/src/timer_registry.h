// Every live timer framework, so that a test which steps the fake monotonic clock can make
// them look at their deadlines again (their threads otherwise sleep in real time).
#pragma once

#include <utils/Looper.h>

namespace osal {

void RegisterTimerLooper(android::Looper* looper);
void UnregisterTimerLooper(android::Looper* looper);
// Wakes the thread of every live framework, which then runs the timers now due.
void WakeTimerLoopers();

}  // namespace osal
