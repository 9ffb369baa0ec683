// Exported stereo calibrations of the rig: both pairs, or one.
#include "rigcal/lmtc.h"
#include "stereo/stereo_optimization.h"

extern "C" int LMTC_TriCalibration(_tagParameters* record) {
    const int result = stereoOptimization(record, 0);
    if (result != RIGCAL_OK) return result;
    return stereoOptimization(record, 1);
}

extern "C" int LMTC_Tri_SmallSide_Calibration(_tagParameters* record) {
    return stereoOptimization(record, 0);
}

extern "C" int LMTC_Tri_LargeSide_Calibration(_tagParameters* record) {
    return stereoOptimization(record, 1);
}
