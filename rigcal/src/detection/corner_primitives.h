// Per-corner primitives of the chessboard corner detector: wedge templates, non-maximum
// suppression of a corner-likelihood map, edge directions from a gradient-orientation histogram,
// least-squares refinement of directions and position, and the corner score.
//
// Images are CV_32FC1: grey in [0, 1], gradients du and dv, gradient magnitude (weight) and
// gradient angle in [0, pi). A corner is a position p with edge directions v1 and v2 kept in
// index-aligned vectors; v1 = v2 = (0, 0) marks an invalid corner.
#pragma once

#include <opencv2/core/core_c.h>
#include <opencv2/core/types.hpp>

#include <vector>

using CornerPoints = std::vector<cv::Point_<double>>;

// Fills the four zeroed (2r+1)-square templates A1, A2, B1, B2 with the normalised Gaussian
// wedges between the lines at angle1 and angle2 through the centre.
void createCorrelationPatch(float angle1, float angle2, float radius, CvMat* A1, CvMat* A2,
                            CvMat* B1, CvMat* B2);
// The same templates turned by 180 degrees, so that a correlation with them is the convolution
// with the unturned ones.
void createCorrelationFlipPatch(float angle1, float angle2, float radius, CvMat* A1, CvMat* A2,
                                CvMat* B1, CvMat* B2);

// Appends (x, y) of every local maximum of the likelihood that is at least tau and has no
// strictly greater value within n pixels, searching (n+1)-square blocks that start n + margin
// pixels inside the map.
void nonMaxSuppression(const CvMat* likelihood, int n, float tau, int margin, CornerPoints& out);

// Two unit edge directions at (x, y) from the weighted orientation histogram of a window of the
// given radius, written into v1 and v2 (two floats each); left untouched when the histogram has
// fewer than two modes or the two strongest lie within 0.3 rad of each other.
void edgeOrientations(int x, int y, int radius, const CvMat* weight, const CvMat* angle, float* v1,
                      float* v2);

// Appends (bin, smoothed value) of every mode of the circular histogram, found by climbing from
// every bin; returns 0 when at least two modes were found, else 1.
int findModesMeanShift(const float* histogram, int bins, float sigma, std::vector<float>& modes);

// Refines every corner's directions and position in place, one corner per iteration of a
// parallel loop. v1 and v2 must hold one entry per corner. A corner whose directions cannot be
// estimated, whose position system is singular, or whose position moves by sqrt(1.6 r) pixels
// or more gets v1 = v2 = (0, 0).
void refineCornersCoarse(const CvMat* du, const CvMat* dv, const CvMat* weight, const CvMat* angle,
                         CornerPoints& p, CornerPoints& v1, CornerPoints& v2, int r);

// One corner of the refinement, on the calling thread; a shift of at least shiftLimit squared
// pixels invalidates it.
void refineOneCorner(const CvMat* du, const CvMat* dv, const CvMat* weight, const CvMat* angle,
                     cv::Point_<double>& p, cv::Point_<double>& v1, cv::Point_<double>& v2, int r,
                     double shiftLimit);

// Score (0 or more) of a corner with directions v1, v2 from (2r+1)-square windows of the image
// and of the gradient magnitude centred on it; NaN for a flat magnitude window.
double cornerCorrelationScore(const CvMat* image, const CvMat* weight, cv::Point_<double> v1,
                              cv::Point_<double> v2, int r);

// Score of one corner: the best of cornerCorrelationScore over the three radii, with windows
// read at rows and columns clamped to the image.
double scoreOneCorner(const CvMat* image, const CvMat* weight, const int* radii,
                      const cv::Point_<double>& p, const cv::Point_<double>& v1,
                      const cv::Point_<double>& v2);

// Writes every corner's score (one parallel iteration per corner). scores must hold one entry
// per corner. The angle image is not read.
void scoreCornersCoarse(const CvMat* image, const CvMat* weight, const CvMat* angle,
                        const int* radii, CornerPoints& p, CornerPoints& v1, CornerPoints& v2,
                        std::vector<double>& scores);
