/*
 * Tracks recent frame lengths against the target FPS and reports the quota: the expected time for
 * the frames minus their actual sum, positive when time is left over and negative on overrun. A
 * process-wide FrameInfoCenter feeds every frame, under one mutex, into a
 * FixedLengthFrameLengthsQueue built with capacity 4 and into a OneSecondFrameLengthsQueue. It
 * remembers which of the two the current thread mode selects for readiness, long-frame and debug
 * queries. The same mutex guards the LockedFrameLengthsQueue handles, so handle users and centre
 * callers never touch a window at the same time. Quota queries name their window explicitly,
 * whatever the mode.
 */
#include "FrameInfoCenter.h"

#include <cmath>

#include "CalibratorMath.h"
#include "StringHelpers.h"
#include "Utils.h"

namespace android {
namespace durazozavid {
namespace CalibratorLibs {

namespace {

constexpr size_t kShortTermCapacity = 4;

// Returns the absolute value in whole milliseconds, rounded and capped at 99 so it fits two
// decimal digits of the info code.
int32_t cappedMilliseconds(float seconds) {
    long ms = std::lround(seconds * 1000.0f);
    if (ms < 0) ms = -ms;
    return static_cast<int32_t>(ms < 99 ? ms : 99);
}

// A handle that serialises every call with the centre's own work.
class LockedFrameLengthsQueue : public FrameLengthsQueue {
  public:
    // The mutex is the centre's own, and the wrapped queue is one of the centre's windows, shared
    // through the pointer.
    LockedFrameLengthsQueue(std::shared_ptr<std::mutex> mutex,
                            std::shared_ptr<FrameLengthsQueue> queue)
        : mutex_(std::move(mutex)), queue_(std::move(queue)) {}

    void Update(float frameLength_s, int fps) override {
        std::lock_guard<std::mutex> lock(*mutex_);
        queue_->Update(frameLength_s, fps);
    }
    float GetQuota() const override {
        std::lock_guard<std::mutex> lock(*mutex_);
        return queue_->GetQuota();
    }
    int32_t GetEncryptedInfo() const override {
        std::lock_guard<std::mutex> lock(*mutex_);
        return queue_->GetEncryptedInfo();
    }
    bool IsLastFrameLong(float margin) const override {
        std::lock_guard<std::mutex> lock(*mutex_);
        return queue_->IsLastFrameLong(margin);
    }
    bool IsReady() const override {
        std::lock_guard<std::mutex> lock(*mutex_);
        return queue_->IsReady();
    }
    void Reset() override {
        std::lock_guard<std::mutex> lock(*mutex_);
        queue_->Reset();
    }
    std::string GetDebugInfo() const override {
        std::lock_guard<std::mutex> lock(*mutex_);
        return queue_->GetDebugInfo();
    }

  private:
    const std::shared_ptr<std::mutex> mutex_;
    const std::shared_ptr<FrameLengthsQueue> queue_;
};

}  // namespace

// A frame is long when it exceeds the period of a rate lowered by margin: at fps 60 and margin
// 0.3, the bound is 1/59.7 ≈ 0.01675 s.
bool IsLongFrame(float frameLength_s, float fps, float margin) {
    return 1.0f / (fps - margin) < frameLength_s;
}

QuotaResult CalculateQuota(const std::deque<float>& frameLengths_s, int fps) {
    const float sum = static_cast<float>(SumOf(frameLengths_s));
    const float period = static_cast<float>(1.0 / fps);
    QuotaResult result;
    // Four frames of 0.020 s at 60 FPS give 0.06667 - 0.08 = -0.01333 s. fmod keeps the sign, so
    // the remainder here is also -0.01333.
    result.quota_s = period * static_cast<float>(frameLengths_s.size()) - sum;
    result.remainder_s = std::fmod(result.quota_s, period);
    // In the info code, 10000 flags a deficit, the quota's milliseconds go in the hundreds and the
    // remainder's milliseconds in the units: the example above gives 10000 + 1300 + 13 = 11313.
    result.info = (result.quota_s < 0.0f ? 10000 : 0) + 100 * cappedMilliseconds(result.quota_s) +
                  cappedMilliseconds(result.remainder_s);
    return result;
}

void FrameLengthsWindow::Update(float frameLength_s, int fps) {
    // Non-positive or NaN lengths (NaN fails > 0) and FPS below 1 are ignored, leaving the quota
    // and info as they were.
    if (!(frameLength_s > 0.0f) || fps < 1) return;
    frameLengths_s_.push_back(frameLength_s);
    fps_ = fps;
    // The window length depends on the FPS of the latest frame, so the oldest entries are dropped
    // whenever that length shrinks.
    const size_t limit = windowLength(fps);
    while (frameLengths_s_.size() > limit) frameLengths_s_.pop_front();
    const QuotaResult result = CalculateQuota(frameLengths_s_, fps);
    quota_s_ = result.quota_s;
    info_ = result.info;
}

bool FrameLengthsWindow::IsLastFrameLong(float margin) const {
    if (fps_ < 1 || frameLengths_s_.empty()) return false;
    return IsLongFrame(frameLengths_s_.back(), static_cast<float>(fps_), margin);
}

void FrameLengthsWindow::Reset() {
    frameLengths_s_.clear();
    // -1 marks that no FPS has been seen yet, which IsLastFrameLong treats as not long.
    fps_ = -1;
    quota_s_ = 0.0f;
    info_ = 0;
}

float FrameLengthsWindow::CalculateAveragedFrameLength_s() const {
    return static_cast<float>(SumOf(frameLengths_s_) / static_cast<double>(frameLengths_s_.size()));
}

std::string FrameLengthsWindow::GetDebugInfo() const {
    const double expected = (1.0 / fps_) * static_cast<double>(frameLengths_s_.size());
    std::string text = std::string("In ") + title_ + ":\n";
    text += "\t queueOfFrameLengths_s = " + ToString(frameLengths_s_, kDumpItemsPerLine) + "\n";
    text += "\t sumOfCurrentFrameLength = " + ToString(static_cast<float>(SumOf(frameLengths_s_))) +
            "\n";
    text += "\t EFPS = " + ToString(static_cast<int>(fps_)) + "\n";
    text += "\t SUM_OF_EXPECTED_PERIODS = " + ToString(static_cast<float>(expected)) + "\n";
    text += "\t quota = " + ToString(quota_s_) + "\n";
    return text;
}

FixedLengthFrameLengthsQueue::FixedLengthFrameLengthsQueue(unsigned long capacity)
    : FrameLengthsWindow("FixedLengthFrameLengthsQueue"), capacity_(capacity) {}

OneSecondFrameLengthsQueue::OneSecondFrameLengthsQueue()
    : FrameLengthsWindow("OneSecondFrameLengthsQueue") {}

FrameInfoCenter& FrameInfoCenter::GetInstance() {
    static FrameInfoCenter* instance = new FrameInfoCenter();  // lives until process exit
    return *instance;
}

// current_ starts on the short-term window until the first Update chooses by thread mode; both
// handles share the one mutex.
FrameInfoCenter::FrameInfoCenter()
    : mutex_(std::make_shared<std::mutex>()),
      shortTerm_(std::make_shared<FixedLengthFrameLengthsQueue>(kShortTermCapacity)),
      longTerm_(std::make_shared<OneSecondFrameLengthsQueue>()),
      current_(shortTerm_.get()),
      shortTermHandle_(std::make_shared<LockedFrameLengthsQueue>(mutex_, shortTerm_)),
      longTermHandle_(std::make_shared<LockedFrameLengthsQueue>(mutex_, longTerm_)) {}

void FrameInfoCenter::Update(float frameLength_s, int fps, bool isMultiThread) {
    std::lock_guard<std::mutex> lock(*mutex_);
    // Both windows take each frame under one lock, so a reader never sees one updated without the
    // other.
    shortTerm_->Update(frameLength_s, fps);
    longTerm_->Update(frameLength_s, fps);
    // Multi-threaded frames are judged against the long-term window, single-threaded frames
    // against the short-term one.
    current_ = isMultiThread ? static_cast<FrameLengthsQueue*>(longTerm_.get())
                             : static_cast<FrameLengthsQueue*>(shortTerm_.get());
}

float FrameInfoCenter::GetShortTermQuota() const {
    std::lock_guard<std::mutex> lock(*mutex_);
    return shortTerm_->GetQuota();
}

float FrameInfoCenter::GetLongTermQuota() const {
    std::lock_guard<std::mutex> lock(*mutex_);
    return longTerm_->GetQuota();
}

bool FrameInfoCenter::IsReady() const {
    std::lock_guard<std::mutex> lock(*mutex_);
    return current_->IsReady();
}

bool FrameInfoCenter::IsLastFrameLong(float margin) const {
    std::lock_guard<std::mutex> lock(*mutex_);
    return current_->IsLastFrameLong(margin);
}

std::string FrameInfoCenter::GetDebugInfo() const {
    std::lock_guard<std::mutex> lock(*mutex_);
    return current_->GetDebugInfo();
}

// Clears both windows but keeps whichever window current_ last selected.
void FrameInfoCenter::Reset() {
    std::lock_guard<std::mutex> lock(*mutex_);
    shortTerm_->Reset();
    longTerm_->Reset();
}

}  // namespace CalibratorLibs
}  // namespace durazozavid
}  // namespace android
