// Undistort-rectify maps.
#include "undistort_map.h"

namespace rigcal {

// Filled row by row so each row's two float pointers are fetched once and written in order.
void undistortRectifyMap(const double K[9], const double distortion[5], const double R[9],
                         const double Knew[9], cv::Size size, cv::Mat& mapX, cv::Mat& mapY) {
    mapX.create(size, CV_32FC1);
    mapY.create(size, CV_32FC1);
    // Inverting Knew R once lets every destination pixel become a ray in the source camera's frame
    // with one 3x3 product per pixel.
    const cv::Matx33d iR = (cv::Matx33d(Knew) * cv::Matx33d(R)).inv(cv::DECOMP_LU);
    const double fx = K[0], fy = K[4], u0 = K[2], v0 = K[5];
    const double k1 = distortion[0], k2 = distortion[1], p1 = distortion[2], p2 = distortion[3],
                 k3 = distortion[4];
    for (int v = 0; v < size.height; ++v) {
        float* outX = mapX.ptr<float>(v);
        float* outY = mapY.ptr<float>(v);
        for (int u = 0; u < size.width; ++u) {
            const double w = 1.0 / (iR(2, 0) * u + iR(2, 1) * v + iR(2, 2));
            const double x = (iR(0, 0) * u + iR(0, 1) * v + iR(0, 2)) * w;
            const double y = (iR(1, 0) * u + iR(1, 1) * v + iR(1, 2)) * w;
            const double x2 = x * x, y2 = y * y, r2 = x2 + y2, xy2 = 2 * x * y;
            // Horner form of 1 + k1 r2 + k2 r2^2 + k3 r2^3; for example k1 = 0.1, k2 = k3 = 0 and
            // r2 = 1 give 1.1.
            const double radial = 1 + ((k3 * r2 + k2) * r2 + k1) * r2;
            // The tangential terms are added to the radially scaled point before fx and u0 map it
            // to source pixels, and the same holds for y with fy and v0.
            outX[u] = static_cast<float>(fx * (x * radial + p1 * xy2 + p2 * (r2 + 2 * x2)) + u0);
            outY[u] = static_cast<float>(fy * (y * radial + p1 * (r2 + 2 * y2) + p2 * xy2) + v0);
        }
    }
}

}  // namespace rigcal
