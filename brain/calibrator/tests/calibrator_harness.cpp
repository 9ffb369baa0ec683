/*
 * Builds PERF_SAMPLE records from FrameLayout values and drives a Calibrator with them.
 * PerfSampleBuilder moves a time stamp and cumulative counters forward. CalibratorDriver calls
 * PreUpdate on each warm-up sample; for each later frame it calls Update, GetAllowTime, SetInfoTo
 * and PostUpdate, then copies the results into a FrameRecord. Settings go through the settings
 * centre singleton. CalibratorEnvironment sets a fake clock, silences logs, resets the settings
 * and empties the frame centre; when destroyed it restores the clock and log level and resets the
 * settings again.
 */
#include "calibrator_harness.h"

#include <cmath>

#include <cutils/properties.h>

namespace calibtest {

using android::durazozavid::Utils;
using android::durazozavid::CalibratorSettings::UserSettingsCenter;

PERF_SAMPLE PerfSampleBuilder::Next(const FrameLayout& layout) {
    PERF_SAMPLE sample{};
    // Time advances by the frame length rounded to whole microseconds, so the default 17.0 ms adds
    // 17000 us.
    timestamp_us_ += static_cast<uint64_t>(std::llround(layout.frameLength_ms * 1000.0));
    // The counters are cumulative, so a reader finds one frame's count only as the difference from
    // the previous sample; a per-frame count of 0 leaves the counter unchanged.
    instruction_ += layout.instructions;
    cachemissL2_ += layout.cachemissL2;
    cachemissL3_ += layout.cachemissL3;
    sample.pid = 4242;
    sample.ofps = layout.ofps;
    sample.clus_req_freq[1] = layout.cpuFreq;
    sample.ddr_freq = layout.ddrFreq;
    sample.timestamp_us = timestamp_us_;
    sample.thread_count = layout.threadCount;
    for (int cpu = 4; cpu < 8; ++cpu) sample.util[cpu] = layout.bigCoreUtil;
    sample.skin_temp = layout.skinTemp;
    sample.threads[0].tid = 4243;
    // The run time is stored as given for this frame; unlike the counters, it is not accumulated.
    sample.threads[0].schedstat = layout.renderRuntime_ns;
    sample.threads[0].instruction = instruction_;
    sample.threads[0].cachemiss_L2 = cachemissL2_;
    sample.threads[0].cachemiss_L3 = cachemissL3_;
    // With one thread, slot 1 stays zero from the value-initialisation above; three threads still
    // fill only two slots.
    if (layout.threadCount >= 2) {
        sample.threads[1].tid = 4244;
        sample.threads[1].schedstat = layout.controlRuntime_ns;
    }
    return sample;
}

void CalibratorDriver::WarmUp(const FrameLayout& layout, int frames) {
    for (int i = 0; i < frames; ++i) {
        const PERF_SAMPLE sample = samples_.Next(layout);
        // Only PreUpdate runs here: no budget is asked for and nothing is posted, yet time and
        // counters still advance.
        calibrator_.PreUpdate(&sample);
    }
}

FrameRecord CalibratorDriver::Frame(const FrameLayout& layout, uint32_t selectedCpuFreq) {
    const PERF_SAMPLE sample = samples_.Next(layout);
    calibrator_.Update(&sample);
    FrameRecord record;
    record.allowTime = calibrator_.GetAllowTime();
    // The stage is recorded here and again after PostUpdate, so a change made by either call can
    // be told apart.
    record.stage = calibrator_.GetCurrentStageName();
    PREDICTION_DATA prediction{};
    prediction.allow_time = record.allowTime;
    prediction.sel_cpu_freq = selectedCpuFreq;
    // Cluster 1 marks a selection; a frequency of 0 means nothing was selected.
    prediction.sel_cluster = selectedCpuFreq == 0 ? 0 : 1;
    calibrator_.SetInfoTo(prediction);
    calibrator_.PostUpdate(prediction);
    record.stageAfterPost = calibrator_.GetCurrentStageName();
    // The info fields are read from prediction only after both SetInfoTo and PostUpdate have run.
    record.calibratorInfo = prediction.calibrator_info;
    record.efpsDetectorInfo = prediction.efps_detector_info;
    record.shortTermInfo = prediction.fps_short_term_info;
    record.longTermInfo = prediction.fps_long_term_info;
    record.efps = prediction.efps;
    record.multiThread = prediction.calibrator_multithread;
    return record;
}

std::vector<FrameRecord> CalibratorDriver::Frames(const FrameLayout& layout, int frames,
                                                  uint32_t selectedCpuFreq) {
    std::vector<FrameRecord> records;
    for (int i = 0; i < frames; ++i) records.push_back(Frame(layout, selectedCpuFreq));
    return records;
}

void ApplySetting(const std::string& key, const std::string& value) {
    CONFIG_PARAM param{"set_calibrator", key, value};
    UserSettingsCenter::GetInstance()->OnUserSettingParameter(param);
}

// The old level is read in the initialiser, before the body overwrites it.
CalibratorEnvironment::CalibratorEnvironment() : savedLogLevel_(Utils::loglevel_.load()) {
    platform::clock::UseFakeClock(1000000000);
    Utils::loglevel_.store(0);
    ApplySetting("version", "reset");
    // The frame centre is a process-wide singleton, so it is emptied here to keep frames from
    // earlier tests out.
    android::durazozavid::CalibratorLibs::FrameInfoCenter::GetInstance().Reset();
}

CalibratorEnvironment::~CalibratorEnvironment() {
    // The settings are reset again so later tests start from defaults; the frame centre is left as
    // it is.
    ApplySetting("version", "reset");
    Utils::loglevel_.store(savedLogLevel_);
    platform::clock::UseRealClock();
}

void CalibratorEnvironment::SetProperty(const std::string& key, const std::string& value) {
    // A failed write throws, so a test never runs with the property silently unset.
    if (property_set(key.c_str(), value.c_str()) != 0) {
        throw std::runtime_error("cannot set property " + key);
    }
}

}  // namespace calibtest
