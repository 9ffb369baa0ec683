/*
 * Runs a calibration client's call sequence over librigcal's exported functions and gathers each
 * step's result, every camera's intrinsics and distortion, and the rig's two parameter arrays. One
 * record is allocated, passed through the three camera calibrations and the rig calibration, and
 * released before returning.
 */
#include "rig_client.h"

#include <algorithm>

namespace rigcal_render {

// Results are checked in step order, so a -1 from a step never run also counts as a failure.
int RigCalibration::firstFailure() const {
    for (const int result : results)
        if (result != 0) return result;
    return 0;
}

RigCalibration calibrateRig(const _allConfigureParameters& config,
                            const std::function<void(_tagParameters*)>& inspect) {
    RigCalibration c;
    _tagParameters* record = nullptr;
    LMTC_TriLocateMemory(config, &record);
    // When allocation gives no record, every result stays -1.
    if (record == nullptr) return c;
    // Each camera's calibration runs even after an earlier one fails.
    c.results[0] = LMTC_Side_SmallFOV_CameraCalibration(config, record);
    c.results[1] = LMTC_Mid_CameraCalibration(config, record);
    c.results[2] = LMTC_Side_LargeFOV_CameraCalibration(config, record);
    // Five values per camera are copied even after a failed calibration, so they hold whatever the
    // record then had.
    const double* intrinsics[3] = {record->intrinsic0, record->intrinsic1, record->intrinsic2};
    const double* distortions[3] = {record->distortion0, record->distortion1, record->distortion2};
    for (int slot = 0; slot < 3; ++slot) {
        std::copy(intrinsics[slot], intrinsics[slot] + 5, c.intrinsic[slot]);
        std::copy(distortions[slot], distortions[slot] + 5, c.distortion[slot]);
    }
    if (inspect) inspect(record);
    // The rig is calibrated only when all three cameras succeeded; otherwise results[3] stays -1
    // and pair stays zero.
    if (c.results[0] == 0 && c.results[1] == 0 && c.results[2] == 0) {
        c.results[3] = LMTC_TriCalibration(record);
        if (c.results[3] == 0) LMTC_getParams(record, c.pair[0], c.pair[1]);
    }
    LMTC_TriReleaseMemory(record);
    return c;
}

}  // namespace rigcal_render
