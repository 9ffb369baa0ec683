// CPU online control of the task pool: bring offline cores online for a job
// and put every core back afterwards, through the sysfs online switches.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <platform/root.h>

#include "parallel_engine.h"

namespace mcv {

namespace {

// sysconf returns -1 on failure, which after the cast gives a configured count that mcvTryFireCpu
// treats as unknown.
CpuCounts SysconfCounts() {
    return CpuCounts{static_cast<int>(sysconf(_SC_NPROCESSORS_CONF)),
                     static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN))};
}

// The count source used by ReadCpuCounts. It starts as sysconf and can be replaced through
// SetCpuCountSource.
CpuCountSource g_count_source = SysconfCounts;

// Reads the first character of a CPU's switch; false when it cannot be read.
bool ReadOnline(int cpu, int* online) {
    FILE* f = fopen(CpuOnlinePath(cpu).c_str(), "r");
    if (f == nullptr) return false;
    int ch = fgetc(f);
    fclose(f);
    // An empty switch file counts as a read failure. Any first character other than '0' reads as
    // online.
    if (ch == EOF) return false;
    *online = ch != '0';
    return true;
}

// Writes a single '1' or '0'. Success needs both the write and the close to succeed, since fclose
// flushes the byte and can report the error.
bool WriteOnline(int cpu, int online) {
    FILE* f = fopen(CpuOnlinePath(cpu).c_str(), "w");
    if (f == nullptr) return false;
    bool ok = fputc(online ? '1' : '0', f) != EOF;
    return fclose(f) == 0 && ok;
}

}  // namespace

// A null source reinstates sysconf. The previous source is returned so a caller can put it back.
CpuCountSource SetCpuCountSource(CpuCountSource source) {
    CpuCountSource previous = g_count_source;
    g_count_source = source != nullptr ? source : SysconfCounts;
    return previous;
}

CpuCounts ReadCpuCounts() {
    return g_count_source();
}

// The sysfs path is passed through platform::RootPath before use.
std::string CpuOnlinePath(int cpu) {
    return platform::RootPath("/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/online");
}

}  // namespace mcv

extern "C" {

// A non-positive configured count clears every saved state and returns with fired unset. If any
// core's switch cannot be read, it returns before saving anything. Otherwise it saves the states,
// with entries past the capped core count left at 0. It sets fired before writing, so restore runs
// even if bringing cores online stops partway. For example, 8 configured and 6 online gives need
// 2, so the first two offline cores are switched on.
void mcvTryFireCpu(McvParallelEngine* e) {
    mcv::CpuCounts counts = mcv::ReadCpuCounts();
    if (counts.configured <= 0) {
        for (int& s : e->saved_online) s = 0;
        return;
    }
    int cores = counts.configured < MCV_MAX_CORES ? counts.configured : MCV_MAX_CORES;
    int states[MCV_MAX_CORES] = {};
    for (int i = 0; i < cores; ++i) {
        if (!mcv::ReadOnline(i, &states[i])) return;
    }
    for (int i = 0; i < MCV_MAX_CORES; ++i) e->saved_online[i] = states[i];
    if (counts.online >= counts.configured) return;
    e->fired = 1;
    int need = counts.configured - counts.online;
    for (int i = 0; need > 0 && i < cores; ++i) {
        if (states[i]) continue;
        if (!mcv::WriteOnline(i, 1)) return;
        --need;
    }
}

// Runs only after fire set the flag. It writes the saved state back for up to core_count cores and
// stops at the first failed write. The flag is cleared even when a write fails.
void mcvTryRestoreCpu(McvParallelEngine* e) {
    if (!e->fired) return;
    for (int i = 0; i < e->core_count && i < MCV_MAX_CORES; ++i) {
        if (!mcv::WriteOnline(i, e->saved_online[i])) break;
    }
    e->fired = 0;
}

}  // extern "C"
