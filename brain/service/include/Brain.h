// The learner of one app process: turns each frame's sample into measured work, trains the
// instruction predictor, feeds the frame-rate calibrator, predicts the next frame and asks the
// selector for the CPU and DDR frequencies that fit the calibrator's time budget.
//
// The scheduler creates a brain at the app's first resume and keeps it over pauses until the app
// dies or a dumpsys command rebuilds it. The worker thread that holds the brain runs Update and
// then Predict for every sample, under its worker lock; ApplyConfig runs under the same lock on a
// binder thread. The dumpfile, noselect and observeonly switches are copied at construction and
// fixed for the brain's life.
#pragma once

#include <utils/RefBase.h>

#include <memory>
#include <string>

#include "Calibrator.h"
#include "InstructionPredictor.h"
#include "MovingAverager.h"
#include "PerfRecords.h"
#include "Preprocessor.h"
#include "Selector.h"

namespace android {
namespace durazozavid {

class Brain : public LightRefBase<Brain> {
  public:
    // Window of the L2 and L3 averagers, and of the DDR averager.
    static constexpr uint64_t kCacheMissWindow = 4;
    static constexpr uint64_t kDdrWindow = 1;
    // A frame longer than one period of (ofps - kLongFrameMargin) frames per second trains nothing.
    static constexpr float kLongFrameMargin = 3.0f;

    Brain(int pid, const std::string& packageName);
    // As above, then applies `configs` (the settings of a rebuilt brain).
    Brain(int pid, const ConfigParams* configs, const std::string& packageName);
    ~Brain();

    // Routes "set_calibrator" records to the settings centre and "set_predictor" records to the
    // predictor, in order; other records are ignored. Always 0.
    int ApplyConfig(const ConfigParams& configs);

    // The measuring half of a frame.
    void Update(const PERF_SAMPLE* sample);
    // The predicting and selecting half; does nothing unless the last Update measured the frame.
    void Predict();

    // The app went to the background: the next sample is a first sample again, the calibrator
    // goes to its adjusting stage and the selector hands the boost switch back ("1").
    void Pause();

    int GetPid() const { return pid_; }
    const std::string& GetPackageName() const { return packageName_; }
    const sp<Selector>& GetSelector() const { return selector_; }
    const sp<InstructionPredictor>& GetPredictor() const { return predictor_; }
    const sp<Preprocessor>& GetPreprocessor() const { return preprocessor_; }

    Brain(const Brain&) = delete;
    Brain& operator=(const Brain&) = delete;

  private:
    void Init(int pid, const std::string& packageName);
    void savePrediction(PREDICTION_DATA& predicted);

    int pid_ = 0;
    bool sampleValid_ = false;
    const std::string predictedName_ = "inst";
    std::string packageName_;
    const bool noselect_;
    const bool dumpfile_;
    const bool observeonly_;
    sp<InstructionPredictor> predictor_;
    sp<MovingAverager<long>> l2Averager_;
    sp<MovingAverager<long>> l3Averager_;
    sp<MovingAverager<unsigned long>> ddrAverager_;
    sp<Preprocessor> preprocessor_;
    sp<Selector> selector_;
    std::unique_ptr<Calibrator> calibrator_;  // refers to *selector_: released first
};

}  // namespace durazozavid
}  // namespace android
