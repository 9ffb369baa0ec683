// Plane-to-image homographies of the single-camera calibration.
#pragma once

#include <opencv2/core/core_c.h>

#include "target_points.h"

// Estimates the 3x3 homography from the boards' plane (x, y) to the count image points into H
// (CV_64FC1): a normalised linear estimate followed by ten Gauss-Newton steps with H[8] = 1.
void iniHomography(const rigcal::BoardObjectPoints& objectPoints, const CvPoint2D32f* imagePoints,
                   int count, CvMat* H);

// Solver model: maps the board's plane points (adata: const rigcal::BoardObjectPoints*) through
// the homography p[0..8] into n/2 image points; a point whose denominator is exactly 0 gives
// (2.0, 2.0).
void homoFunc(double* p, double* hx, int m, int n, void* adata);
