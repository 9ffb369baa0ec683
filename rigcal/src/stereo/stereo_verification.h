// Verification of a stored stereo parameter array by rectifying a new image pair at half
// resolution, detecting the target again in both rectified images and measuring how far
// corresponding corners lie apart across the baseline. The exported entry point,
// LMTC_stereoVerification, is declared in rigcal/lmtc.h; these are its parts.
#pragma once

#include <opencv2/core.hpp>

#include "rigcal/lmtc.h"

namespace rigcal {

// Scale factors of the right image, in the order they are tried.
inline constexpr double kVerificationScales[5] = {0.995, 0.9975, 1.0, 1.0025, 1.005};

// The rectification of a verification pair: both cameras' rotations, the common new camera
// matrix and the rectified image size.
struct VerificationRectification {
    double left[9];   // R_L, row-major
    double right[9];  // R_R
    double Knew[9];   // [fx', 0, cx*; 0, fy', cy*; 0, 0, 1]
    cv::Size size;
};

// From a parameter array whose intrinsics already fit the half images (halfLeft, halfRight):
// the stored translation with components of at most 0.05 snapped away, the rectifying
// rotations, the larger focal lengths of the two cameras, the principal point of the camera
// with the larger fx (the right one on a tie) that centres its undistorted image corners, and
// the image size of the camera with the larger fy (the right one on a tie).
VerificationRectification verificationRectification(const double* params, cv::Size halfLeft,
                                                    cv::Size halfRight);

// Measures of the re-detected corners of a working record (slot 0 left, slot 1 right, four
// boards of cols x rows corners each, paired by the board correspondence rule): for each scale
// s of kVerificationScales the right points are scaled about `centre` and the cross-baseline
// offsets (rows when acrossY, else columns) are summed. measures[0..2] receive the mean
// absolute offset, the largest absolute offset and the spread (largest minus smallest signed
// offset) at scale 1.0, measures[3..5] the same at the first scale with the smallest spread.
void verificationMeasures(const _tagParameters* work, bool acrossY, cv::Point2d centre,
                          double measures[6]);

}  // namespace rigcal
