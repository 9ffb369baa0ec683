// A synthetic three-camera rig looking at the four-board target, with its calibration record
// filled the way detection and the single-camera calibrations leave it.
#pragma once

#include <opencv2/core.hpp>

#include "rigcal/lmtc.h"
#include "stereo/working_record.h"
#include "synthetic_target.h"

namespace rigcal_test {

// Cameras of slots 0, 1, 2 and the two pair motions (right = R(om) left + T).
struct Rig {
    Camera cameras[3];
    cv::Vec3d om[2];
    cv::Vec3d T[2];
};

// A rig whose cameras sit side by side (baseline along x) or stacked (along y).
Rig sideBySideRig();
Rig stackedRig();

// The target's boards as camera `slot` sees them; `mid` holds the board poses in the mid camera
// (slot 1). Board grids are taken from `mid`.
Target targetInSlot(const Rig& rig, const Target& mid, int slot);

using rigcal::RecordPtr;

// A record with every slot detected (with the given noise) and calibrated. `slot0Grid` replaces
// the grids slot 0 sees (the small-FOV camera sees part of each board) when non-zero.
RecordPtr calibratedRecord(const Rig& rig, const Target& mid, double noiseSigma = 0.0,
                           cv::Size slot0Grid = {});

}  // namespace rigcal_test
