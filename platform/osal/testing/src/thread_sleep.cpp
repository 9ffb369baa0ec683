#include "osal_testing/thread_sleep.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include <platform/wait_until.h>

namespace osal {
namespace testing {

namespace {

std::string TaskFile(pid_t tid, const char* name) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The state letter follows the command name, which is in parentheses and may hold any byte.
char TaskState(pid_t tid) {
    const std::string stat = TaskFile(tid, "stat");
    const size_t end = stat.rfind(')');
    return end == std::string::npos || end + 2 >= stat.size() ? '?' : stat[end + 2];
}

// The number of the system call the task is blocked in; -1 while it runs or is gone.
long BlockedSyscall(pid_t tid) {
    const std::string text = TaskFile(tid, "syscall");
    if (text.empty() || text.compare(0, 7, "running") == 0) return -1;
    return std::stol(text);
}

}  // namespace

pid_t CurrentTid() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}

bool WaitUntilAsleepIn(pid_t tid, std::initializer_list<long> syscalls, int timeout_ms) {
    return platform::WaitUntil(
        [&] {
            if (TaskState(tid) != 'S') return false;
            const long call = BlockedSyscall(tid);
            for (long s : syscalls) {
                if (s == call) return true;
            }
            return false;
        },
        std::chrono::milliseconds(timeout_ms));
}

bool WaitUntilExited(pid_t tid, int timeout_ms) {
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    return platform::WaitUntil([&] { return access(task.c_str(), F_OK) != 0; },
                               std::chrono::milliseconds(timeout_ms));
}

}  // namespace testing
}  // namespace osal
