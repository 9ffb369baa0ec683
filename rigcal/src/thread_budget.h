// How many threads the engine's OpenMP loops use, so that the threads running at once never
// outnumber the cores the calling thread may use.
//
// OpenMP sizes a default team once, from the cores the process had when it started, and gives
// every thread outside its own teams (a task pool's worker, an application thread) a team of
// that size again. The engine instead sizes each team from the calling thread's affinity, read
// once per engine call: a client that pins its calibration thread to fewer cores, or runs two
// calibrations side by side, gets teams that fit.
//
// Open a CoreBudget at the start of an engine call; every loop of that call on the same thread
// sizes its team from it (a loop run without one reads the affinity itself). The sizes never
// change what a loop computes: every iteration does the same work on whichever thread runs it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace rigcal {

// Reads the budget for the calling thread and makes it the budget of the loops this thread runs
// until it is destroyed. A budget opened inside another one keeps the outer value.
class CoreBudget {
  public:
    CoreBudget();
    ~CoreBudget();
    CoreBudget(const CoreBudget&) = delete;
    CoreBudget& operator=(const CoreBudget&) = delete;

  private:
    bool outermost_;
};

// The cores this thread may keep busy: its affinity mask, shared among the threads of the
// enclosing OpenMP teams, no more than OpenMP's own team limit (OMP_NUM_THREADS,
// omp_set_num_threads). At least 1.
int budgetCores();

// Team of a loop whose iterations compute on the thread that runs them.
int computeTeam();

// Team of a loop whose iterations each hand their work to a task pool of `poolWorkers` threads
// and wait for it: as many pools as fill the cores, at least one.
int poolDriverTeam(int poolWorkers);

// Ends the idle threads of the calling thread's OpenMP teams. They spin for milliseconds before
// they sleep (libgomp without OMP_WAIT_POLICY), on the cores that a task pool's workers or
// OpenCV's threads need next, or, after an engine call, that the application needs. The next
// team starts new threads (microseconds). Nothing happens inside a parallel region.
void releaseIdleTeamThreads();

// Where the threads of a team meet when their shares of a loop are done: one that has finished
// sleeps until the last one arrives. In OpenMP's own barrier it would spin for milliseconds
// (libgomp without OMP_WAIT_POLICY), and spinning cores slow the threads still working on
// machines whose cores share their clock: the slowest share ended later still, and every idle
// thread added its CPU time. Every thread of the region meets once, as the region's last
// statement (teamRegion does it); the region's own barrier then finds them all there at once.
class TeamMeeting {
  public:
    void arriveAndWait();

  private:
    std::atomic<int> arrived_{0};
    std::mutex mutex_;
    std::condition_variable everyone_;
};

// An OpenMP parallel region of `team` threads, each running body() and then meeting the others
// quietly. A work-sharing loop inside body() takes `nowait`: the meeting is its barrier.
template <typename Body>
void teamRegion(int team, const Body& body) {
    TeamMeeting meeting;
#pragma omp parallel num_threads(team)
    {
        body();
        meeting.arriveAndWait();
    }
}

// A parallel loop over [0, n) with static scheduling (each thread one contiguous block) on a
// team of `team` threads, which meet quietly at its end.
template <typename Body>
void staticLoop(int n, int team, const Body& body) {
    teamRegion(team, [&] {
#pragma omp for schedule(static) nowait
        for (int k = 0; k < n; ++k) body(k);
    });
}

}  // namespace rigcal
