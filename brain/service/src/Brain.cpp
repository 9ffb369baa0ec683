// The frame's work is split in two halves that must run in this order for each sample. Update
// measures the frame and sets sampleValid_, which Predict needs. Long frames are kept out of the
// predictor and the averagers but still reach the calibrator. Predict reads the instruction
// prediction and the outlier-free averages back and, unless selection is off, hands them with the
// calibrator's budget to the selector. The predictor, preprocessor, averagers, selector and
// calibrator belong to one brain, while calibrator user settings go to a process-wide settings
// centre.
#define ATRACE_TAG ATRACE_TAG_ALWAYS

#include "Brain.h"

#include <utils/Trace.h>

#include "CalibratorUserSettingsCenter.h"
#include "FrameInfoCenter.h"
#include "QtablePredictor.h"
#include "ServiceMessages.h"
#include "Utils.h"

namespace android {
namespace durazozavid {

// The three Utils switches are read once here, so a later change to a switch reaches only brains
// built after it.
Brain::Brain(int pid, const std::string& packageName)
    : noselect_(Utils::noselect_.load()),
      dumpfile_(Utils::dumpfile_.load()),
      observeonly_(Utils::observeonly_.load()) {
    Init(pid, packageName);
}

Brain::Brain(int pid, const ConfigParams* configs, const std::string& packageName)
    : Brain(pid, packageName) {
    if (configs != nullptr) ApplyConfig(*configs);
}

void Brain::Init(int pid, const std::string& packageName) {
    pid_ = pid;
    packageName_ = packageName;
    predictor_ = new QtablePredictor<long>(predictedName_, static_cast<uint32_t>(pid));
    preprocessor_ = new Preprocessor();
    selector_ = new Selector(packageName);
    // The calibrator keeps a reference to *selector_, so the selector must exist first, and the
    // destructor resets the calibrator before it clears the selector.
    calibrator_ = std::make_unique<Calibrator>(*selector_);
    l2Averager_ = new MovingAverager<long>(kCacheMissWindow);
    l3Averager_ = new MovingAverager<long>(kCacheMissWindow);
    ddrAverager_ = new MovingAverager<unsigned long>(kDdrWindow);
}

Brain::~Brain() {
    // Pause runs while every part still exists, so a dying brain leaves the preprocessor reset and
    // the selector's boost switch handed back.
    Pause();
    AIS_LOGD("%s", msg::kBrainDestroyed);
    predictor_.clear();
    preprocessor_.clear();
    l2Averager_.clear();
    l3Averager_.clear();
    ddrAverager_.clear();
    calibrator_.reset();
    selector_.clear();
}

void Brain::Pause() {
    preprocessor_->Reset();
    calibrator_->OnPause();
    selector_->OnPause();
}

int Brain::ApplyConfig(const ConfigParams& configs) {
    for (const CONFIG_PARAM& param : configs) {
        if (param.cmd == kSetCalibratorCmd) {
            // The settings centre is a GetInstance singleton, so these records reach a centre
            // shared by the process rather than one owned by this brain.
            CalibratorSettings::UserSettingsCenter::GetInstance()->OnUserSettingParameter(param);
        } else if (param.cmd == kSetPredictorCmd) {
            predictor_->ApplyConfig(param);
        }
    }
    return 0;
}

void Brain::Update(const PERF_SAMPLE* sample) {
    ATRACE_NAME("Update");
    PREDICTION_DATA measured{};
    const int result = preprocessor_->Update(sample, measured);
    // The flag is set before the observe-only check, so in observe-only mode Predict still runs
    // and saves an empty prediction.
    sampleValid_ = (result == 0);
    if (observeonly_ || result != 0) return;

    const float frameLength_s = preprocessor_->GetFrameTime();
    // For example, at ofps 60 the limit is one period of 57 frames per second, about 17.5 ms. A 20
    // ms frame then trains neither the predictor nor the three averagers.
    if (!CalibratorLibs::IsLongFrame(frameLength_s, static_cast<float>(sample->ofps),
                                     kLongFrameMargin)) {
        const long inst = measured.inst;
        predictor_->Update(inst);
        l2Averager_->Update(measured.cachemiss_L2);
        l3Averager_->Update(measured.cachemiss_L3);
        ddrAverager_->Update(sample->ddr_freq);
    } else {
        AIS_LOGD(msg::kIgnoreLongFrame, frameLength_s);
    }

    // The calibrator is fed on long frames too: PreUpdate until the predictor can predict, then
    // Update.
    if (predictor_->HasPrediction()) {
        ATRACE_NAME("Calibrator::Update()");
        calibrator_->Update(sample);
    } else {
        calibrator_->PreUpdate(sample);
    }
}

void Brain::savePrediction(PREDICTION_DATA& predicted) {
    if (dumpfile_) preprocessor_->SavePredict(predicted);
}

void Brain::Predict() {
    // A sample that failed preprocessing leaves nothing saved for that frame.
    if (!sampleValid_) return;
    ATRACE_NAME("Predict");
    PREDICTION_DATA predicted{};
    if (observeonly_ || !preprocessor_->HasEvaluated() || !predictor_->HasPrediction()) {
        // The zeroed prediction is still saved when dumping, so every valid frame gives one saved
        // prediction.
        savePrediction(predicted);
        return;
    }

    long out = 0;
    // On failure inst stays 0 while the cache-miss and DDR averages are still filled and the
    // selector still runs.
    if (predictor_->Predict(out) == 0) {
        predicted.inst = out;
    } else {
        AIS_LOGE("%s", msg::kPredictError);
    }
    predicted.cachemiss_L2 = l2Averager_->GetAverageWithoutOutliers();
    predicted.cachemiss_L3 = l3Averager_->GetAverageWithoutOutliers();
    predicted.ddr_freq = ddrAverager_->GetAverageWithoutOutliers();

    // With noselect the prediction is computed and saved, but the selector and calibrator see
    // nothing of it. SetInfoTo comes before PostUpdate.
    if (!noselect_) {
        const float allowTime_ms = calibrator_->GetAllowTime();
        selector_->Update(allowTime_ms, predicted);
        calibrator_->SetInfoTo(predicted);
        calibrator_->PostUpdate(predicted);
    }
    savePrediction(predicted);
}

}  // namespace durazozavid
}  // namespace android
