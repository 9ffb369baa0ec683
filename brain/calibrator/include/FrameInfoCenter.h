// Frame-length windows: how far a run of recent frames is ahead of (positive quota) or behind
// (negative quota) the schedule of one frame every 1/fps seconds, and the process-wide centre
// that feeds one short and one one-second window from the calibrator's samples.
//
// Frame lengths are float seconds, frame rates whole frames per second.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace android {
namespace durazozavid {
namespace CalibratorLibs {

// True when 1 / (fps - margin) < frameLength_s, in single precision: the frame lasted longer
// than one period of a rate that lies `margin` below `fps`.
bool IsLongFrame(float frameLength_s, float fps, float margin);

struct QuotaResult {
    float quota_s;      // allowed time minus taken time of the window
    float remainder_s;  // fmodf(quota, period): shows only in the info code
    int32_t info;       // sign digit, whole quota in ms (capped 99), remainder in ms (capped 99)
};

// The quota of `frameLengths_s` against `fps`; an empty window gives quota 0 and info 0.
QuotaResult CalculateQuota(const std::deque<float>& frameLengths_s, int fps);

// A sliding window of frame lengths. Update ignores a length that is not > 0 (NaN included)
// and an fps below 1, changing nothing at all.
class FrameLengthsQueue {
  public:
    virtual void Update(float frameLength_s, int fps) = 0;
    virtual float GetQuota() const = 0;
    virtual int32_t GetEncryptedInfo() const = 0;
    // False while the stored fps is below 1; else whether the newest frame is long.
    virtual bool IsLastFrameLong(float margin) const = 0;
    virtual bool IsReady() const = 0;
    virtual void Reset() = 0;
    virtual std::string GetDebugInfo() const = 0;
    virtual ~FrameLengthsQueue() = default;
};

// Common body of the two windows; they differ only in the window length and the debug title.
class FrameLengthsWindow : public FrameLengthsQueue {
  public:
    void Update(float frameLength_s, int fps) override;
    float GetQuota() const override { return quota_s_; }
    int32_t GetEncryptedInfo() const override { return info_; }
    bool IsLastFrameLong(float margin) const override;
    void Reset() override;
    std::string GetDebugInfo() const override;

    size_t GetLength() const { return frameLengths_s_.size(); }
    // Mean of the stored lengths (double sum, float result); NaN when empty.
    float CalculateAveragedFrameLength_s() const;

  protected:
    explicit FrameLengthsWindow(const char* title) : title_(title) {}
    virtual size_t windowLength(int fps) const = 0;

    std::deque<float> frameLengths_s_;
    int32_t fps_ = -1;

  private:
    const char* title_;
    float quota_s_ = 0.0f;
    int32_t info_ = 0;
};

// Keeps the newest `capacity` frames; ready once full.
class FixedLengthFrameLengthsQueue : public FrameLengthsWindow {
  public:
    explicit FixedLengthFrameLengthsQueue(unsigned long capacity);
    bool IsReady() const override { return frameLengths_s_.size() >= capacity_; }

  private:
    size_t windowLength(int) const override { return capacity_; }
    const size_t capacity_;
};

// Keeps as many frames as the newest fps (about one second); ready once it holds that many.
// After a reset (fps -1) an empty window counts as ready.
class OneSecondFrameLengthsQueue : public FrameLengthsWindow {
  public:
    OneSecondFrameLengthsQueue();
    bool IsReady() const override { return static_cast<int32_t>(frameLengths_s_.size()) >= fps_; }

  private:
    size_t windowLength(int fps) const override { return static_cast<size_t>(fps); }
};

// The one centre for all apps. A new app's calibrator resets it from a binder thread while the
// previous app's worker may still feed it, so every operation, and every call through the
// analyzer handles it gives out, runs under one lock.
class FrameInfoCenter {
  public:
    static FrameInfoCenter& GetInstance();

    // Feeds both windows, then makes the one-second window current for a multi-threaded app
    // and the short window otherwise.
    void Update(float frameLength_s, int fps, bool isMultiThread);
    float GetShortTermQuota() const;
    float GetLongTermQuota() const;
    bool IsReady() const;                      // of the current window
    bool IsLastFrameLong(float margin) const;  // of the current window
    std::string GetDebugInfo() const;          // of the current window
    // Handles whose every call takes the centre's lock.
    std::shared_ptr<FrameLengthsQueue> GetShortTermAnalyzer() const { return shortTermHandle_; }
    std::shared_ptr<FrameLengthsQueue> GetLongTermAnalyzer() const { return longTermHandle_; }
    // Resets both windows; the choice of the current one stays.
    void Reset();

    FrameInfoCenter(const FrameInfoCenter&) = delete;
    FrameInfoCenter& operator=(const FrameInfoCenter&) = delete;

  private:
    FrameInfoCenter();

    const std::shared_ptr<std::mutex> mutex_;
    const std::shared_ptr<FixedLengthFrameLengthsQueue> shortTerm_;
    const std::shared_ptr<OneSecondFrameLengthsQueue> longTerm_;
    FrameLengthsQueue* current_;
    const std::shared_ptr<FrameLengthsQueue> shortTermHandle_;
    const std::shared_ptr<FrameLengthsQueue> longTermHandle_;
};

}  // namespace CalibratorLibs
}  // namespace durazozavid
}  // namespace android
