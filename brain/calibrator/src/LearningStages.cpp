// The learning stage, the semi-learning stage and the estimate queue they share.
#include <cmath>
#include <limits>

#include "CalibratorMath.h"
#include "CalibratorProperties.h"
#include "CalibratorStages.h"
#include "StringHelpers.h"
#include "Utils.h"

namespace android {
namespace durazozavid {
namespace CalibratorStages {

using namespace CalibratorLibs;

namespace {
constexpr size_t kDefaultEatCounts = 4;
constexpr size_t kDefaultAdjustIter = 6;
#define SEMI_ESTIMATE_LOG "[SemiLearningStage][calculateSelectorEstimatedAllowTime_ms] "
}  // namespace

// maxSize bounds the queue, logPrefix heads the NaN-error log, and logEstimates turns on the
// per-estimate debug lines.
EstimatedAllowTimeQueue::EstimatedAllowTimeQueue(size_t maxSize, ISelectorOps& selector,
                                                 const SystemInfo& systemInfo,
                                                 const char* logPrefix, bool logEstimates)
    : maxSize_(maxSize),
      selector_(selector),
      systemInfo_(systemInfo),
      logPrefix_(logPrefix),
      logEstimates_(logEstimates) {}

float EstimatedAllowTimeQueue::estimate_ms(const PERF_SAMPLE* sample,
                                           std::shared_ptr<CpuDdrInfo>& point) const {
    // The point is handed back through `point` so that Add can print it when the estimate is NaN.
    point = ExtractCpuDdrInfo(sample);
    point->cpu = selector_.ScaleBackCpuFreq(point->cpu);
    const SelectorInput& input = systemInfo_.GetSelectorInput();
    // The selector works in microseconds; multiplying by 0.001 gives milliseconds.
    const float estimate = selector_.CalculateRuntime_us(*point, input) * 0.001f;
    if (logEstimates_) {
        AIS_LOGD(SEMI_ESTIMATE_LOG "estimatedRuntime = %f", estimate);
        AIS_LOGD(SEMI_ESTIMATE_LOG "\t use cpu = %d", static_cast<int>(point->cpu));
        AIS_LOGD(SEMI_ESTIMATE_LOG "\t use ddr = %d", static_cast<int>(point->ddr));
        AIS_LOGD(SEMI_ESTIMATE_LOG "\t use inst = %zu", static_cast<size_t>(input.inst));
        AIS_LOGD(SEMI_ESTIMATE_LOG "\t use cache_miss_l2 = %zu",
                 static_cast<size_t>(input.cachemiss_L2));
        AIS_LOGD(SEMI_ESTIMATE_LOG "\t use cache_miss_l3 = %zu",
                 static_cast<size_t>(input.cachemiss_L3));
    }
    return estimate;
}

void EstimatedAllowTimeQueue::Add(const PERF_SAMPLE* sample) {
    if (sample == nullptr) return;  // no sample has arrived yet
    std::shared_ptr<CpuDdrInfo> point;
    const float estimate = estimate_ms(sample, point);
    // NaN estimates are logged and dropped. Valid ones are appended and the oldest fall off past
    // maxSize: with size 4, a fifth estimate evicts the first.
    if (!std::isnan(estimate)) {
        queue_.push_back(estimate);
        while (queue_.size() > maxSize_) queue_.pop_front();
        return;
    }
    AIS_LOGD("%s %s", logPrefix_,
             (std::string("Error occur in AdjustEfpsStage::Update():\n") + point->ToString() +
              "\n" + "\t Selector.CalculateRuntime_us() return 'NAN',\n" +
              "\t this may due to no such CLUSTER-CPU-DDR combination in table.\n")
                 .c_str());
}

double EstimatedAllowTimeQueue::Average() const {
    // Callers test for an empty queue before calling this, as RoundedAverage and
    // SemiLearningStage::OnStageLeave do.
    return SumOf(queue_) / static_cast<double>(queue_.size());
}

float EstimatedAllowTimeQueue::RoundedAverage() const {
    if (queue_.empty()) return 0.0f;  // the undefined mean counts as 0
    return RoundToHundredths(Average());
}

std::string EstimatedAllowTimeQueue::ListText() const {
    return ToString(queue_, kDumpItemsPerLine);
}

// Queue size comes from the EAT-count property, defaulting to 4; estimates are not logged one by
// one.
LearningStage::LearningStage(unsigned long /*windowSize*/, ISelectorOps& selector,
                             const SystemInfo& systemInfo)
    : StageBase("LearningStage"),
      estimates_(ReadCountProperty(kEatCountsProperty, "[LearningStage]",
                                   "MAX_QUEUE_SIZE (EAT_COUNTS)", kDefaultEatCounts),
                 selector, systemInfo, "[AdjustEfpsStage]", false) {
    AIS_LOGI("[LearningStage]\t Set MAX_QUEUE_SIZE (EAT_COUNTS) to %zu", estimates_.MaxSize());
}

LearningStage::~LearningStage() {
    AIS_LOGD("[LearningStage] Destructed.");
}

void LearningStage::OnStageStart(float /*previousAllowTime*/) {
    // NaN for the whole stage; the learned value exists only after OnStageLeave.
    allowTime_ = std::numeric_limits<float>::quiet_NaN();
    estimates_.Clear();
    infoCode_ = 400000000;
    state_ = STAGE_UPDATING;
}

void LearningStage::Update(const PERF_SAMPLE* sample) {
    infoCode_ = 500000000;
    // Each sample adds at most one estimate; this stage never sets STAGE_READY_TO_LEAVE itself.
    estimates_.Add(sample);
}

void LearningStage::PostUpdate(const PREDICTION_DATA& /*prediction*/) {
    infoCode_ = 0;
}

std::string LearningStage::GetDebugInfo() const {
    return "In LearningStage:\n\t queueOfEstimatedAllowTime = " + estimates_.ListText() + "\n";
}

void LearningStage::OnStageLeave() {
    AIS_LOGD("[LearningStage][OnStageLeave] queueOfEstimatedAllowTime = %s",
             GetDebugInfo().c_str());
    // The rounded mean of at most MaxSize newest estimates, or 0 if none was valid.
    allowTime_ = estimates_.RoundedAverage();
    infoCode_ = 0;
    estimates_.Clear();
    state_ = STAGE_LEFT;
}

// Same queue type, with a default size of 6 and per-estimate logging turned on.
SemiLearningStage::SemiLearningStage(unsigned long /*windowSize*/, ISelectorOps& selector,
                                     EFPS_Detector& efpsDetector, const SystemInfo& systemInfo)
    : StageBase("SemiLearningStage"),
      estimates_(ReadCountProperty(kAdjustIterProperty, "[SemiLearningStage]",
                                   "MAX_QUEUE_SIZE (EAT_COUNTS)", kDefaultAdjustIter),
                 selector, systemInfo, "[SemiLearningStage]", true),
      startAllowTime_(std::numeric_limits<float>::quiet_NaN()),
      efpsDetector_(efpsDetector),
      systemInfo_(systemInfo) {
    AIS_LOGI("[SemiLearningStage]\t Set MAX_QUEUE_SIZE (EAT_COUNTS) to %zu", estimates_.MaxSize());
}

SemiLearningStage::~SemiLearningStage() {
    AIS_LOGD("[SemiLearningStage] Destructed.");
}

void SemiLearningStage::OnStageStart(float previousAllowTime) {
    startAllowTime_ = previousAllowTime;
    estimates_.Clear();
    infoCode_ = 300000000;
    // Resetting the detector clears its frame history, so stability is judged only on frames seen
    // during this stage.
    efpsDetector_.Reset();
    // Seeding with the current raw sample gives an allow time at once; with a null or NaN sample
    // the queue stays empty and allowTime_ is 0.
    estimates_.Add(systemInfo_.GetSystemRawInfo());
    allowTime_ = estimates_.RoundedAverage();
    state_ = STAGE_UPDATING;
}

void SemiLearningStage::Update(const PERF_SAMPLE* sample) {
    infoCode_ = 300000000;
    estimates_.Add(sample);
    // Adds ten thousand per held estimate, e.g. 3 estimates add 30000 to the code.
    AddInfo(infoCode_, static_cast<int64_t>(estimates_.Size()) * 10000);
    allowTime_ = estimates_.RoundedAverage();
    if (IsReadyToLeave()) state_ = STAGE_READY_TO_LEAVE;
}

void SemiLearningStage::PostUpdate(const PREDICTION_DATA& /*prediction*/) {
    infoCode_ = 0;
}

bool SemiLearningStage::IsReadyToLeave() const {
    // The stage leaves only when the queue is full and the detector can judge stability.
    if (estimates_.Size() < estimates_.MaxSize()) return false;
    return efpsDetector_.IsReadyToJudge();
}

void SemiLearningStage::OnStageLeave() {
    AIS_LOGD("[SemiLearningStage][OnStageLeave] queueOfEstimatedAllowTime = %s",
             estimates_.ListText().c_str());
    const FrameInfoCenter& center = FrameInfoCenter::GetInstance();
    const float shortTermQuota = center.GetShortTermQuota();
    const float longTermQuota = center.GetLongTermQuota();
    // If either window still has a non-negative quota, the frames kept up at the starting allow
    // time, so it is restored. Only when both windows are in deficit is the learned mean used.
    if (shortTermQuota >= 0.0f || longTermQuota >= 0.0f) {
        allowTime_ = startAllowTime_;
        AIS_LOGD("[SemiLearningStage][OnStageLeave] Recover AllowTime to %f", allowTime_);
    } else {
        allowTime_ = estimates_.RoundedAverage();
        // Average is called only when estimates exist; otherwise 0 is logged.
        AIS_LOGD("[SemiLearningStage][OnStageLeave] averaged EAT = %f",
                 estimates_.Size() == 0 ? 0.0 : estimates_.Average());
    }
    infoCode_ = 0;
    estimates_.Clear();
    state_ = STAGE_LEFT;
}

}  // namespace CalibratorStages
}  // namespace durazozavid
}  // namespace android
