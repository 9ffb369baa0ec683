// Full-resolution refinement of one corner inside a window of at most 19 x 19 pixels.
#pragma once

#include <opencv2/core/core_c.h>

#include <vector>

#include "detection/corner_primitives.h"

// Runs the corner detector again on `window` (CV_32FC1, intensities in [0, 1]) with the 16
// full-resolution templates (4 sets of A1, A2, B1, B2, already turned by 180 degrees, for
// radii 8, 8, 16, 16) and writes into `result` the surviving candidate nearest (9, 9) in L1
// distance, in window coordinates; `start` when none survives. Runs on the calling thread; the
// templates are only read.
void betterResolutionCorners(const CvMat* window, cv::Point_<double>& result,
                             const std::vector<CvMat*>& templates, const cv::Point_<double>& start);

// refineCornersCoarse on the calling thread, with a shift limit of 4 r squared pixels.
void refineCornersFine(const CvMat* du, const CvMat* dv, const CvMat* weight, const CvMat* angle,
                       CornerPoints& p, CornerPoints& v1, CornerPoints& v2, int r);

// scoreCornersCoarse on the calling thread. The angle image is not read.
void scoreCornersFine(const CvMat* image, const CvMat* weight, const CvMat* angle, const int* radii,
                      CornerPoints& p, CornerPoints& v1, CornerPoints& v2,
                      std::vector<double>& scores);
