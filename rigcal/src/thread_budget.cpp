// Team sizes from the calling thread's affinity.
#include "thread_budget.h"

#include <omp.h>
#include <sched.h>

#include <algorithm>
#include <chrono>

namespace rigcal {

namespace {

constexpr std::chrono::microseconds kAwakeWait(50);

// The open budget of this thread; 0 when none is open.
thread_local int openBudget = 0;

int readBudget() {
    int cores = omp_get_max_threads();
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        cores = std::min(cores, CPU_COUNT(&allowed));
    // The threads of the enclosing teams share the same cores.
    for (int level = omp_get_level(); level > 0; --level)
        cores /= std::max(1, omp_get_team_size(level));
    return std::max(1, cores);
}

}  // namespace

CoreBudget::CoreBudget() : outermost_(openBudget == 0) {
    if (outermost_) openBudget = readBudget();
}

CoreBudget::~CoreBudget() {
    if (outermost_) openBudget = 0;
}

int budgetCores() {
    return openBudget != 0 ? openBudget : readBudget();
}

int computeTeam() {
    return budgetCores();
}

int poolDriverTeam(int poolWorkers) {
    return std::max(1, budgetCores() / std::max(1, poolWorkers));
}

void releaseIdleTeamThreads() {
    if (omp_get_level() == 0) omp_pause_resource_all(omp_pause_soft);
}

void TeamMeeting::arriveAndWait() {
    const int team = omp_get_num_threads();
    if (team <= 1) return;
    if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == team) {
        // Taken once between the count and the notification, so that no thread checks the count
        // and goes to sleep in between.
        { const std::lock_guard<std::mutex> lock(mutex_); }
        everyone_.notify_all();
        return;
    }
    auto everyoneIn = [&] { return arrived_.load(std::memory_order_acquire) == team; };
    // A thread that the last one follows within a few tens of microseconds waits awake: waking a
    // sleeping thread takes about as long.
    const auto awakeUntil = std::chrono::steady_clock::now() + kAwakeWait;
    while (std::chrono::steady_clock::now() < awakeUntil)
        if (everyoneIn()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    everyone_.wait(lock, everyoneIn);
}

}  // namespace rigcal
