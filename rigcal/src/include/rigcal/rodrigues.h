// Conversion between rotation vectors (axis times angle, radians) and 3 x 3 rotation matrices.
#pragma once

#include <opencv2/core/core_c.h>
#include <vendor_export.h>

// Converts src to dst by Rodrigues' formula, in either direction:
//   - src 1x3 (three elements over any channel count) or 3x1: a rotation vector; dst must be
//     3x3 single channel and receives the rotation matrix;
//   - src 3x3 single channel: a matrix, replaced by its nearest rotation; dst must be 1x3 or 3x1
//     and receives the rotation vector.
// All matrices share one depth, CV_32F or CV_64F; the work is done in double precision.
// jacobian (may be null) is 3x9 or 9x3, single channel, and receives the derivatives of the
// output with respect to the input (matrix elements in row-major order; 9x3 is the transpose).
// Returns 1 after a conversion and 0 when a matrix input holds an element outside [-100, 100)
// or a non-finite one; dst and jacobian are then zeroed.
// Bad arguments raise cv::Exception (through cv::error) and write nothing:
//   StsNullPtr / StsBadArg for a null / invalid src or dst, or an invalid jacobian,
//   StsUnsupportedFormat for a depth other than 32F and 64F,
//   StsUnmatchedFormats for mixed depths or a multi-channel jacobian,
//   StsBadSize for shapes other than those above.
extern "C" VENDOR_EXPORT int myCvRodrigues2(const CvMat* src, CvMat* dst, CvMat* jacobian);
