// Test hooks: watching another thread of this process from procfs, so that a test acts only
// once that thread is really blocked (a cancel made before the thread blocks proves nothing
// about waking a blocked wait) or really gone.
#pragma once

#include <sys/types.h>

#include <initializer_list>

namespace osal {
namespace testing {

// The calling thread's kernel id.
pid_t CurrentTid();

// Waits until thread tid of this process sleeps (state S in /proc/self/task/<tid>/stat)
// inside one of the given system calls (/proc/self/task/<tid>/syscall), for example SYS_poll
// or SYS_futex. False when that has not happened within timeout_ms.
bool WaitUntilAsleepIn(pid_t tid, std::initializer_list<long> syscalls, int timeout_ms = 10000);

// Waits until thread tid of this process has ended (its /proc/self/task entry is gone, which
// is after everything its start routine's caller does). False when it still runs after
// timeout_ms.
bool WaitUntilExited(pid_t tid, int timeout_ms = 10000);

}  // namespace testing
}  // namespace osal
