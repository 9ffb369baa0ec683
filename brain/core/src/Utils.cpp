/*
 * Holds the log tag, the command names and the process-wide switches, and maps log priorities to
 * thresholds.
 */
#include "Utils.h"

#include "PerfRecords.h"

namespace android {
namespace durazozavid {

const char* const kLogTag = "DURazozavid";
const char* const kSetCalibratorCmd = "set_calibrator";
const char* const kSetPredictorCmd = "set_predictor";

// Starts at 2, the threshold that ThresholdOf gives for info.
std::atomic<int32_t> Utils::loglevel_{2};
std::atomic<bool> Utils::debug_{false};
std::atomic<bool> Utils::dumpfile_{false};
std::atomic<bool> Utils::noselect_{false};
std::atomic<bool> Utils::profile_{false};
std::atomic<bool> Utils::observeonly_{false};

// Maps each priority to a threshold: 0 for error and fatal, 1 for warn, 2 for info, 3 for debug
// and 4 for anything else.
int32_t Utils::ThresholdOf(int priority) {
    switch (priority) {
        case ANDROID_LOG_ERROR:
        case ANDROID_LOG_FATAL:
            return 0;
        case ANDROID_LOG_WARN:
            return 1;
        case ANDROID_LOG_INFO:
            return 2;
        case ANDROID_LOG_DEBUG:
            return 3;
        default:  // VERBOSE and anything finer
            return 4;
    }
}

}  // namespace durazozavid
}  // namespace android
