// Rotation conversions for the engine's own Jacobian chains.
#pragma once

#include <opencv2/core/core_c.h>

#include "rigcal/rodrigues.h"

// myCvRodrigues2 that also creates, in dJ, the derivative in the layout the Gauss-Newton
// refinement chains: matrix elements in column-major order (k = row + 3 * column), always
// CV_64FC1, owned by the caller (cvReleaseMat).
//   - vector input: 9x3, row k and column i hold dR_k / dr_i;
//   - matrix input: 3x9, row i and column k hold dr_i / dR_k.
// Where the derivative is not defined (a matrix input outside the range test, or a rotation of
// almost exactly half a turn, which also prints "Jacobian domdR undefined!!" on standard output)
// dJ receives a 3x9 matrix of NaN, so a chain that uses it turns into NaN instead of reading an
// unset pointer. On an argument error (cv::Exception) dJ is not touched.
int myNewtonRodrigues2(const CvMat* src, CvMat* dst, CvMat* jacobian, CvMat*& dJ);
