/*
 * Judges whether the current CPU load is "very light" from per-frame samples, reducing the CPUs
 * from index kFirstBigCpu up to kMaxUtilCpus to one number through the extractor given at
 * construction (their maximum or their sum). Update is called once per frame. On frames where EFPS
 * equals OFPS it learns a global minimum and a short history of utilisation, but only while the
 * short queue's quota is positive. On frames where they differ it judges the new utilisation
 * against what it learned. It also keeps a run of identical consecutive OFPS values and the latest
 * EFPS. reset drops everything learned.
 */
#include "LoadingDetector.h"

#include <algorithm>
#include <cstdlib>

#include "CalibratorMath.h"
#include "Utils.h"

namespace android {
namespace durazozavid {
namespace CalibratorLibs {

namespace {
constexpr size_t kShortQueueCapacity = 4;
// Value minCpuUtil_ takes after reset; the next learned utilisation below it replaces it.
constexpr uint64_t kMinCpuUtilAfterReset = 2147483647;
// CPUs with lower indices are ignored by both extractors.
constexpr size_t kFirstBigCpu = 4;
}  // namespace

uint64_t ExtractCpuUtils_ByMaxAlgorithm(const PERF_SAMPLE* sample) {
    return *std::max_element(sample->util + kFirstBigCpu, sample->util + kMaxUtilCpus);
}

// For example, utilisations 30, 50 and 20 on the counted CPUs give 100.
uint64_t ExtractCpuUtils_BySumAlgorithm(const PERF_SAMPLE* sample) {
    uint64_t sum = 0;
    for (size_t cpu = kFirstBigCpu; cpu < kMaxUtilCpus; ++cpu) sum += sample->util[cpu];
    return sum;
}

LoadingDetector::LoadingDetector(CpuUtilExtractor extractor)
    : extractor_(std::move(extractor)), shortQueue_(kShortQueueCapacity) {}

void LoadingDetector::Update(const PERF_SAMPLE* sample, float frameLength_s, float efps,
                             float ofps) {
    const int32_t ofpsInt = TruncateToInt32(ofps);
    // The queue is fed on every frame, even when the utilisation is too low to be judged, so the
    // quota covers all frames.
    shortQueue_.Update(frameLength_s, ofpsInt);
    const uint64_t util = extractor_(sample);
    if (util > LOWEST_UTIL_WORTH_JUDGING) {
        const float quota = shortQueue_.GetQuota();
        const bool isQuotaPositive = quota > 0.0f;
        const float cpuUtil = static_cast<float>(util);
        // Exact float comparison: learning happens only when EFPS and OFPS match, and judging
        // happens otherwise. Judging uses ofpsRun_ and latestEFPS_ as they stood after the
        // previous call, because both are updated only below.
        if (efps == ofps) {
            updateParameters(cpuUtil, quota, isQuotaPositive);
            isLoadingVeryLight_ = false;
        } else {
            isLoadingVeryLight_ = determineIfLoadingVeryLight(cpuUtil, isQuotaPositive);
        }
    }
    // ofpsRun_ holds only the latest run of equal OFPS values: 60, 60, 30 leaves [30]. It is
    // capped at OFPS_RUN_CAPACITY entries.
    if (!ofpsRun_.empty() && ofpsRun_.back() != ofpsInt) ofpsRun_.clear();
    ofpsRun_.push_back(ofpsInt);
    while (ofpsRun_.size() > OFPS_RUN_CAPACITY) ofpsRun_.pop_front();
    latestEFPS_ = TruncateToInt32(efps);
}

void LoadingDetector::reset() {
    minCpuUtil_ = kMinCpuUtilAfterReset;
    counter_ = 0;
    utilHistory_.clear();
    ofpsRun_.clear();
    isLoadingVeryLight_ = false;
}

void LoadingDetector::updateParameters(float cpuUtil, float /*quota*/, bool isQuotaPositive) {
    // Frames without a positive quota teach nothing.
    if (!isQuotaPositive) return;
    const uint64_t util = TruncateToUint64(cpuUtil);
    if (static_cast<float>(minCpuUtil_) > cpuUtil) minCpuUtil_ = util;
    // The oldest entries are dropped once UTIL_HISTORY_CAPACITY is exceeded.
    utilHistory_.push_back(util);
    while (utilHistory_.size() > UTIL_HISTORY_CAPACITY) utilHistory_.pop_front();
}

bool LoadingDetector::determineIfLoadingVeryLight(float cpuUtil, bool isQuotaPositive) {
    AIS_LOGD("[SystemInfo][LoadingDetector] currentCpuUtil = %f", cpuUtil);
    AIS_LOGD("[SystemInfo][LoadingDetector] \t minCpuUtil = %zu", static_cast<size_t>(minCpuUtil_));
    // Utilisation below the global minimum counts as very light at once.
    if (static_cast<float>(minCpuUtil_) > cpuUtil) {
        AIS_LOGD("[SystemInfo][LoadingDetector] \t CpuUtil is lower than Global Min");
        return true;
    }
    // With no history, the decision rests on how long OFPS has differed from EFPS. A larger gap
    // needs fewer frames: with a capacity of 60 and a gap of 30, needed is 60 / 30 = 2 frames.
    if (utilHistory_.empty()) {
        if (ofpsRun_.empty()) return false;
        const int64_t diff = static_cast<int64_t>(ofpsRun_.back()) - latestEFPS_;
        if (diff == 0) return false;
        const uint64_t needed = OFPS_RUN_CAPACITY / static_cast<uint64_t>(std::llabs(diff));
        if (ofpsRun_.size() < needed) return false;
        AIS_LOGD("[SystemInfo][LoadingDetector] \t Queue max size (= %zu ) is reached.",
                 static_cast<size_t>(needed));
        return true;
    }
    // The newest entries are removed from the stored history itself, not from a copy. Later
    // judgements therefore see the trimmed history.
    const size_t kept = UTIL_HISTORY_CAPACITY - NEWEST_ENTRIES_TO_DISCARD;
    while (utilHistory_.size() > kept) utilHistory_.pop_back();
    const uint64_t localMinCpuUtil = *std::min_element(utilHistory_.begin(), utilHistory_.end());
    AIS_LOGD("[SystemInfo][LoadingDetector] \t localMinCpuUtil = %zu",
             static_cast<size_t>(localMinCpuUtil));
    const float localMin = static_cast<float>(localMinCpuUtil);
    // Utilisation equal to the local minimum leaves counter_ unchanged. A higher utilisation
    // resets it only when the quota is positive.
    if (localMin > cpuUtil) {
        ++counter_;
        AIS_LOGD("[SystemInfo][LoadingDetector] \t ++counter = %zu", static_cast<size_t>(counter_));
    } else if (localMin < cpuUtil && isQuotaPositive) {
        counter_ = 0;
        AIS_LOGD("[SystemInfo][LoadingDetector] \t reset counter");
    }
    // counter_ is not cleared here, so once it reaches COUNT_NEEDED every later judgement stays
    // true. That lasts until a reset or a higher utilisation with positive quota.
    if (counter_ >= COUNT_NEEDED) {
        AIS_LOGD(
            "[SystemInfo][LoadingDetector] \t CpuUtil is lower than Load Min & counts "
            "enough.");
        return true;
    }
    return false;
}

}  // namespace CalibratorLibs
}  // namespace durazozavid
}  // namespace android
