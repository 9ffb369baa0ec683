// Stereo optimisation of one camera pair of the rig: start pose from the boards, joint
// Gauss-Newton refinement of both cameras and the relative pose, baseline axis, quality check
// through a rectification of the pair, and the pair's results in the calibration record.
#pragma once

#include <vector>

#include "rigcal/lmtc.h"

// Calibrates pair 0 (slot 0 left, slot 1 right) or pair 1 (slot 1 left, slot 2 right) from the
// single-camera results of both slots. Needs at least 2 boards and the target-plane arrays of
// both slots (left by a successful single-camera calibration).
//
// On success (0) the record holds the pair's refined camera blocks (pair 0: intrinsic0,
// distortion0, intrinsicMid0, distortionMid0; pair 1: intrinsicMid1, distortionMid1,
// intrinsic2, distortion2), its rotation (radians and degrees), translation, both error
// measures and baseline flag. The baseline flag is written as soon as the axis is decided, so
// it may change on a failing call too. The target-plane arrays of all three slots are released
// on every failure and after a successful pair 1, so the record then takes no further stereo
// step until the cameras are calibrated again.
// Results:
//   RIGCAL_ERR_POINT_COUNT     pair 0 and slot 0 has more points than slot 1 (nothing refined);
//   RIGCAL_ERR_INCONSISTENT    fewer than 2 boards, boards or points that do not fit the record,
//                              missing target-plane arrays, a NaN refinement step, an OpenCV
//                              error or no memory; also a pair other than 0 and 1;
//   RIGCAL_ERR_STEREO_QUALITY  the mean epipolar distance is above the threshold or not a number.
int stereoOptimization(_tagParameters* record, int pair);

namespace rigcal {

// Start value of one pose component from its per-board values: the mean of the second-smallest
// and second-largest (at least 2 values).
double stereoStartComponent(std::vector<double> values);

// Largest accepted mean epipolar distance for a left image of w x h pixels.
double stereoErrorThreshold(int w, int h);

// The rotation as three angles in degrees (x, y, z), from R(om).
void rotationAnglesDegrees(const double om[3], double degrees[3]);

}  // namespace rigcal
