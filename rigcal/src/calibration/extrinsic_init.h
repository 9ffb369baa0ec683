// Closed-form starting poses of the boards for the single-camera calibration.
#pragma once

#include <opencv2/core/core_c.h>

#include <vector>

#include "target_points.h"

// Poses from the homographies and a camera matrix K (Zhang's decomposition): for each of the
// count boards, the rotation vector and translation go into rotations[j] and translations[j]
// (3x1, CV_64FC1). homographies[j] points to the board's 9 homography elements, row-major.
void recoverRandT(const std::vector<CvMat*>& rotations, const std::vector<CvMat*>& translations,
                  CvMat K, const std::vector<const double*>& homographies, int count);

// Poses from focal lengths f = (fx, fy) and principal point c = (cx, cy), without distortion,
// through a homography between the board plane and the normalised image points. A non-planar
// point set takes a linear 12-parameter estimate instead.
void compute_extrinsic_init(const std::vector<CvMat*>& rotations,
                            const std::vector<CvMat*>& translations,
                            const rigcal::ObjectPoints& objectPoints,
                            const rigcal::ImagePoints& imagePoints, const double* f,
                            const double* c);
