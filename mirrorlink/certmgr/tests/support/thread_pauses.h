// Stops the manager's threads at its pause points (src/pause_points.h) while a test acts in the
// window, and tells the test which thread got there.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

#include "pause_points.h"

namespace mlcert_test {

class ThreadPauses {
  public:
    // Installs the hook: from now on every point is noted as it is reached.
    ThreadPauses();
    // Lets every held thread go and removes the hook.
    ~ThreadPauses();
    ThreadPauses(const ThreadPauses&) = delete;
    ThreadPauses& operator=(const ThreadPauses&) = delete;

    // Threads reaching point from now on stop there until Release(point) (at most 20 s, then
    // they go on and held_too_long() says so).
    void Hold(mlcert::PausePoint point);
    void Release(mlcert::PausePoint point);
    // Waits (at most 20 s) until a thread reached point (and, when held, stopped there); its
    // kernel thread id goes to *tid when given.
    bool WaitUntilReached(mlcert::PausePoint point, pid_t* tid = nullptr);
    bool held_too_long() const;

  private:
    static void Hook(mlcert::PausePoint point, uint32_t app_id, void* context);
    void Reach(mlcert::PausePoint point);

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::set<mlcert::PausePoint> held_;
    std::map<mlcert::PausePoint, pid_t> reached_;
    bool held_too_long_ = false;
};

}  // namespace mlcert_test
