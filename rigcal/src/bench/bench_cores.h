// Shared by the engine's benchmarks: the process's CPU time, medians, and running the whole
// process on one core or on all the cores it was started with, in one run.
#pragma once

#include <dirent.h>
#include <omp.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace rigcal_bench {

// CPU time of every thread of the process so far, in ms: what other processes sharing the cores
// do not inflate.
inline double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The cores the process was started on (taskset), and OpenMP's team size as the environment
// left it. use() moves every thread of the process, those made later included (they inherit
// their creator's mask), onto some of these cores.
class GivenCores {
  public:
    GivenCores() : defaultTeam_(omp_get_max_threads()) {
        CPU_ZERO(&given_);
        sched_getaffinity(0, sizeof given_, &given_);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &given_)) cpus_.push_back(cpu);
    }

    int count() const { return static_cast<int>(cpus_.size()); }

    // "4-7" or "0,2,5".
    std::string list() const {
        std::string out;
        for (size_t i = 0; i < cpus_.size();) {
            size_t j = i;
            while (j + 1 < cpus_.size() && cpus_[j + 1] == cpus_[j] + 1) ++j;
            if (!out.empty()) out += ",";
            out += std::to_string(cpus_[i]);
            if (j > i) out += "-" + std::to_string(cpus_[j]);
            i = j + 1;
        }
        return out;
    }

    // The process on the first `cores` given cores; OpenMP told `ompThreads` threads per team
    // (omp_set_num_threads, as OMP_NUM_THREADS would), or left as started when 0.
    void use(int cores, int ompThreads) const {
        cpu_set_t chosen;
        CPU_ZERO(&chosen);
        for (int i = 0; i < cores && i < count(); ++i) CPU_SET(cpus_[i], &chosen);
        if (DIR* tasks = opendir("/proc/self/task")) {
            while (const dirent* entry = readdir(tasks))
                if (entry->d_name[0] != '.')
                    sched_setaffinity(std::atoi(entry->d_name), sizeof chosen, &chosen);
            closedir(tasks);
        }
        omp_set_num_threads(ompThreads > 0 ? ompThreads : defaultTeam_);
    }

  private:
    cpu_set_t given_;
    std::vector<int> cpus_;
    int defaultTeam_;
};

// The machine's load averages, for the record of a benchmark run on a shared machine.
inline std::string loadAverage() {
    std::string text;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        char line[128] = {};
        if (std::fgets(line, sizeof line, f)) text = line;
        std::fclose(f);
    }
    const size_t end = text.find(' ', text.find(' ', text.find(' ') + 1) + 1);
    return text.substr(0, end);
}

}  // namespace rigcal_bench
