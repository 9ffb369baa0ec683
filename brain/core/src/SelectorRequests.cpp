// Turns a chosen operating point into control-daemon requests and remembers the last cluster and
// frequencies sent. Apply requests the CPU first. It then releases the previous cluster's category
// if the cluster changed, and requests the DDR. The granted lock periods are written back into the
// prediction. JoinGroup is called once, from the Selector constructor, before any request is sent.
#define ATRACE_TAG ATRACE_TAG_ALWAYS

#include "SelectorRequests.h"

#include <cutils/trace.h>
#include <utils/Trace.h>

#include "SelectorModes.h"
#include "Utils.h"

namespace android {
namespace durazozavid {

namespace {

constexpr CC_CTL_CATEGORY kDdrVote = CC_CTL_CATEGORY_DDR_VOTING_FREQ;
constexpr CC_CTL_CATEGORY kDdrLock = CC_CTL_CATEGORY_DDR_LOCK_FREQ;

}  // namespace

void SelectorRequests::JoinGroup() {
    controlDaemon_.SetGroup(CC_CTL_GROUP_AI);
}

void SelectorRequests::release(CC_CTL_CATEGORY category) {
    // A release carries low priority, kReleaseTimeout and zero frequencies for the given category.
    controlDaemon_.Adjust(category, CC_CTL_TYPE_RELEASE, CC_PRIO_LOW, kReleaseTimeout, 0, 0, 0, 0);
}

void SelectorRequests::ReleaseDdr(int32_t ddrMode) {
    // Lock mode holds the DDR lock category. Every other mode votes, so the matching category is
    // the one released.
    release(ddrMode == kDdrModeLockCheapest ? kDdrLock : kDdrVote);
}

void SelectorRequests::ReleaseDdrVote() {
    release(kDdrVote);
}

void SelectorRequests::Apply(PREDICTION_DATA& predicted, const SelectorSettings& settings) {
    ATRACE_NAME("Selector::SetFreq()");
    atrace_int(ATRACE_TAG, "CPU_FREQ", static_cast<int32_t>(predicted.sel_cpu_freq));
    // Only the settings 1 and 2 are passed on as a priority. Any other value falls back to low
    // priority.
    const CC_PRIO prio = (settings.prioSetting == 1 || settings.prioSetting == 2)
                             ? static_cast<CC_PRIO>(settings.prioSetting)
                             : CC_PRIO_LOW;
    const uint32_t lockPeriod = settings.lockPeriod.load();
    requestCpu(predicted, settings.cpuMode.load(), lockPeriod, prio, &predicted.cpu_lock_period);

    // A cluster number doubles as its control category. The old cluster is released only if a CPU
    // frequency was actually set last time.
    if (predicted.sel_cluster != lastCluster_ && lastCpuFreq_ != 0) {
        AIS_LOGD("[Selector] update function reset last cluster. (reset) ");
        release(static_cast<CC_CTL_CATEGORY>(lastCluster_));
    }

    requestDdr(predicted, settings, lockPeriod, prio, &predicted.ddr_lock_period);

    // Recorded after both requests, so the change check above compares against the previous Apply.
    lastCluster_ = predicted.sel_cluster;
    lastCpuFreq_ = predicted.sel_cpu_freq;
    lastDdrFreq_ = predicted.sel_ddr_freq;
}

void SelectorRequests::requestCpu(const PREDICTION_DATA& predicted, int32_t cpuMode,
                                  uint32_t lockPeriod, CC_PRIO prio, uint32_t* granted) {
    const auto cluster = static_cast<CC_CTL_CATEGORY>(predicted.sel_cluster);
    const unsigned long cpu = predicted.sel_cpu_freq;
    // In no-request mode nothing is sent or released, and the granted period stays as the caller
    // set it.
    if (cpuMode == kCpuModeNoRequest) {
        AIS_LOGD("[Selector] update function free cpu freq {cluster_num:%d, cpu:%d}",
                 static_cast<int>(predicted.sel_cluster), static_cast<int>(cpu));
    } else if (cpu == 0) {
        AIS_LOGD("[Selector][SetFreq] CPU NoSelect");
        release(cluster);
    } else if (cpuMode == kCpuModeUpperBound) {
        AIS_LOGD("[Selector] finally, set CPU upperBound = %d", static_cast<int>(cpu));
        // Upper-bound mode passes the frequency only as the maximum, with a minimum of 0.
        controlDaemon_.Adjust(cluster, CC_CTL_TYPE_REQUEST, prio, lockPeriod, 0, cpu, 0, 0);
        *granted = lockPeriod;
    } else {
        AIS_LOGD("[Selector][SetFreq] finally, lock CPU = %d", static_cast<int>(cpu));
        // Lock mode sends the same frequency as minimum and maximum.
        controlDaemon_.Adjust(cluster, CC_CTL_TYPE_REQUEST, prio, lockPeriod, cpu, cpu, 0, 0);
        *granted = lockPeriod;
    }
}

void SelectorRequests::requestDdr(const PREDICTION_DATA& predicted,
                                  const SelectorSettings& settings, uint32_t lockPeriod,
                                  CC_PRIO prio, uint32_t* granted) {
    const unsigned long ddr = predicted.sel_ddr_freq;
    // A user-specified frequency overrides the choice and always uses the lock category. This path
    // returns before *granted is written.
    if (settings.userSpecifiedDdrFreq >= 1) {
        controlDaemon_.Adjust(kDdrLock, CC_CTL_TYPE_REQUEST, prio, lockPeriod,
                              static_cast<unsigned long>(settings.userSpecifiedDdrFreq), 0, 0, 0);
        AIS_LOGD("[Selector][SetFreq] lock ddr = %d", settings.userSpecifiedDdrFreq);
        return;
    }
    // No DDR chosen releases whatever category the current mode holds, yet the lock period is
    // still reported as granted.
    if (ddr == 0) {
        AIS_LOGD("[Selector][SetFreq] DDR NoSelect");
        ReleaseDdr(settings.ddrMode);
    } else if (settings.ddrMode == kDdrModeLockCheapest) {
        AIS_LOGD("[Selector][SetFreq] finally, Lock DDR = %d", static_cast<int>(ddr));
        controlDaemon_.Adjust(kDdrLock, CC_CTL_TYPE_REQUEST, prio, lockPeriod, ddr, 0, 0, 0);
    } else {
        AIS_LOGD("[Selector][SetFreq] finally, Vote DDR = %d", static_cast<int>(ddr));
        controlDaemon_.Adjust(kDdrVote, CC_CTL_TYPE_REQUEST, prio, lockPeriod, ddr, 0, 0, 0);
    }
    *granted = lockPeriod;
}

}  // namespace durazozavid
}  // namespace android
