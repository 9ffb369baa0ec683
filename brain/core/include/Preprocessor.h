// Turns the kernel module's cumulative per-thread counters into one frame's instruction and
// cache-miss deltas for the Brain, and (with the dump switch) builds the frame's dump row.
//
// Normal mode follows the render thread in threads[0]. Profile mode first sums each threads[0]
// tid's instruction deltas over 301 samples, then follows the tid with the most. The first sample
// of a thread, a thread change and counters that went backwards give no delta.
//
// Everything runs on the worker thread that owns the Brain, under the worker's lock; the only
// hand-over to another thread is a dump batch, which the writer then owns.
#pragma once

#include <utils/KeyedVector.h>
#include <utils/RefBase.h>

#include <cstdint>
#include <vector>

#include "FileThread.h"
#include "PerfRecords.h"
#include "PerfSaveRecord.h"

namespace android {
namespace durazozavid {

struct EvaluationRecord : public LightRefBase<EvaluationRecord> {
    uint64_t loading = 0;           // summed instruction deltas while profiling
    uint64_t last_instruction = 0;  // cumulative counter of the tid's last profiling sample
};

class Preprocessor : public LightRefBase<Preprocessor> {
  public:
    static constexpr int32_t kProfileSamples = 300;
    static constexpr size_t kDumpBatchRows = 300;

    // Copies the dump, profile and observe-only switches; with the dump switch, starts the
    // dump writer (which deletes the old dump file).
    Preprocessor();
    ~Preprocessor();

    // 0 when `measured` now holds this frame's inst, cachemiss, cachemiss_L2 and cachemiss_L3
    // deltas, -1 when the sample gave none.
    int Update(const PERF_SAMPLE* sample, PREDICTION_DATA& measured);
    // Profile mode: whether a thread has been chosen. Otherwise always true.
    bool HasEvaluated() const;
    // Completes the current dump row with the forecast made one frame earlier and this frame's
    // decisions; every 300 rows a batch goes to the writer.
    void SavePredict(PREDICTION_DATA& prediction);
    // The next sample is again a first sample (a paused brain).
    void Reset();

    // Seconds between the last two accepted samples.
    float GetFrameTime() const { return frameTime_; }
    uint32_t GetFollowedTid() const { return followedTid_; }
    const sp<FileThread>& GetWriter() const { return writer_; }

  private:
    void SaveSample(const PERF_SAMPLE* sample);
    void profileStep(const PerfThreadInfo& t0);
    void chooseThread();
    void storeLast(const PERF_SAMPLE* sample);
    void clearLast();

    uint64_t lastTimestamp_us_ = 0;
    uint64_t lastInstruction_ = 0;
    uint64_t lastCycle_ = 0;
    uint64_t lastCachemiss_ = 0;
    uint64_t lastCachemissL2_ = 0;
    uint64_t lastCachemissL3_ = 0;
    uint32_t followedTid_ = 0;
    uint32_t previousTid_ = 0;
    DefaultKeyedVector<uint32_t, sp<EvaluationRecord>> evaluationRecords_;
    int32_t profileSamplesLeft_ = kProfileSamples;
    bool dumpfile_;
    bool profile_;
    bool observeonly_;
    uint32_t frameCount_ = 0;
    float frameTime_ = 0.0f;
    int64_t counterStart_us_ = 0;
    std::vector<PERF_SAVE_RECORD> pendingRows_;
    sp<FileThread> writer_;
    PERF_SAVE_RECORD current_{};
    PREDICTION_DATA previousPrediction_{};
};

}  // namespace durazozavid
}  // namespace android
