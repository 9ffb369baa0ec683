// Steps shared by the scaled-image corner detector and the full-resolution refinement:
// gradients, gradient magnitude and angle, the corner likelihood of one template set, and the
// filtering of the candidate set.
#pragma once

#include <opencv2/core/core_c.h>

#include <array>
#include <vector>

#include "cv_mat_ptr.h"
#include "detection/corner_primitives.h"
#include "detection/correlation_rows.h"

namespace rigcal {

// The 3 x 3 gradient kernels, applied by correlation with radius 1: du (1, 0, -1 on every row)
// and dv (1, 1, 1; 0, 0, 0; -1, -1, -1).
MatPtr gradientKernel(bool vertical);

// img with a replicated border of `border` pixels on every side (extendImg).
MatPtr extendedCopy(const CvMat* img, int border);

// weight = sqrtf(du^2 + dv^2), angle = atan2f(dv, du) moved into [0, pi). With `parallel` the
// rows run in a parallel loop.
void magnitudeAndAngle(const CvMat* du, const CvMat* dv, CvMat* weight, CvMat* angle,
                       bool parallel);

// weight = sqrtf(du^2 + dv^2) alone, rows in a parallel loop.
void gradientMagnitude(const CvMat* du, const CvMat* dv, CvMat* weight);

// angle = atan2f(dv, du) moved into [0, pi), only within `radius` (rows and columns) of each
// point's rounded position: the elements the edge orientations of those points read. Every
// other element is 0.
void gradientAngleNear(const CvMat* du, const CvMat* dv, const CornerPoints& points, int radius,
                       CvMat* angle);

// The larger of the two case maps of one template set's responses a1, a2, b1, b2 (all of one
// size, continuous), in one pass: case1 = min(min(a1 - mu, a2 - mu), min(mu - b1, mu - b2)),
// case2 = min(min(mu - a1, mu - a2), min(b1 - mu, b2 - mu)), mu = (((a1 + a2) + b1) + b2) * 0.25,
// every minimum (x - y < 0) ? x : y and the result (case1 - case2 > 0) ? case1 : case2: bit for
// bit what the element-wise helpers (my_averageMat, cvSub, my_minMat and the first half of
// my_maxMat) give pass by pass, ties and signed zeros included. out is a matrix of its own.
void templateCaseMaximum(const CvMat* a1, const CvMat* a2, const CvMat* b1, const CvMat* b2,
                         CvMat* out);

// The case maximum of one template set straight from its source: out rows [0, rows), cols wide,
// = templateCaseMaximum of the four correlations (correlateRows) of src with taps[0..3] (A1, A2,
// B1, B2), bit for bit. The four responses are made a band of rows at a time in `band` (grown
// as needed; a caller may keep it for later calls), so they are never held for the whole image.
using SetTaps = std::array<const CorrelationTaps*, 4>;
void setCaseMaximum(const float* src, ptrdiff_t srcStride, float* out, ptrdiff_t outStride,
                    int cols, int rows, const SetTaps& taps, std::vector<float>& band);

// likelihood = (m - likelihood > 0) ? m : likelihood, element by element: folds one template
// set's case maximum into the likelihood, which starts at 0 and which the sets share (the
// caller holds exclusive access to it).
void foldLikelihood(const CvMat* m, CvMat* likelihood);

// Removes, from p, v1 and v2 together, every corner whose v1 has both components below 1e-5 in
// absolute value.
void dropUndirectedCorners(CornerPoints& p, CornerPoints& v1, CornerPoints& v2);

// Removes, from p, v1, v2 and the scores together, every corner whose score is NaN or below
// 0.01 (single precision) in absolute value.
void dropWeakCorners(CornerPoints& p, CornerPoints& v1, CornerPoints& v2,
                     std::vector<double>& scores);

}  // namespace rigcal
