// Recognises very light CPU loading from the utilisation of CPUs 4 to 7, so that the effective
// frame rate may follow the observed one down only when the app itself chose to render less.
//
// While the OFPS equals the EFPS and the short frame window has time to spare, the detector
// learns the utilisation this work needs; while they differ it judges the utilisation against
// what it learned. SystemInfo owns two: one judging the largest utilisation, one the sum.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

#include "FrameInfoCenter.h"
#include "PerfRecords.h"

namespace android {
namespace durazozavid {
namespace CalibratorLibs {

using CpuUtilExtractor = std::function<uint64_t(const PERF_SAMPLE*)>;

// Entries 4 to 7 of the sample's util array: the largest, or the sum.
uint64_t ExtractCpuUtils_ByMaxAlgorithm(const PERF_SAMPLE* sample);
uint64_t ExtractCpuUtils_BySumAlgorithm(const PERF_SAMPLE* sample);

class LoadingDetector {
  public:
    explicit LoadingDetector(CpuUtilExtractor extractor);

    // One sample with its frame length, EFPS and current OFPS (whole numbers as floats).
    void Update(const PERF_SAMPLE* sample, float frameLength_s, float efps, float ofps);
    // Forgets what was learned; keeps the short window and the EFPS of the latest update.
    void reset();

    bool IsLoadingVeryLight() const { return isLoadingVeryLight_; }
    int32_t GetLatestEFPS() const { return latestEFPS_; }

  private:
    void updateParameters(float cpuUtil, float quota, bool isQuotaPositive);
    bool determineIfLoadingVeryLight(float cpuUtil, bool isQuotaPositive);

    const size_t OFPS_RUN_CAPACITY = 1000;
    const size_t UTIL_HISTORY_CAPACITY = 350;
    const size_t NEWEST_ENTRIES_TO_DISCARD = 50;
    const uint64_t LOWEST_UTIL_WORTH_JUDGING = 10;
    CpuUtilExtractor extractor_;
    FixedLengthFrameLengthsQueue shortQueue_;
    int32_t latestEFPS_ = -1;
    std::deque<uint64_t> utilHistory_;
    std::deque<int32_t> ofpsRun_;
    uint64_t minCpuUtil_ = UINT64_MAX;
    const uint64_t COUNT_NEEDED = 4;
    uint64_t counter_ = 0;
    bool isLoadingVeryLight_ = false;
};

}  // namespace CalibratorLibs
}  // namespace durazozavid
}  // namespace android
