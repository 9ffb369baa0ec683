// Maps for undistorting and rectifying an image in one remap.
#pragma once

#include <opencv2/core.hpp>

namespace rigcal {

// Fills mapX and mapY (size x CV_32FC1 each, reallocated as needed) so that destination pixel
// (u, v) samples the source image at (mapX(v, u), mapY(v, u)): the ray (x, y, w) =
// (Knew R)^-1 (u, v, 1) is normalised to (x / w, y / w), distorted with the radial and
// tangential model and projected with the source camera matrix K. The distortion is in the
// order k1, k2, p1, p2, k3. K's skew element is not used, so a skewed source camera is taken as
// unskewed.
void undistortRectifyMap(const double K[9], const double distortion[5], const double R[9],
                         const double Knew[9], cv::Size size, cv::Mat& mapX, cv::Mat& mapY);

}  // namespace rigcal
