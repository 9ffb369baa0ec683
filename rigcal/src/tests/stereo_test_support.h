// Small helpers shared by the stereo tests, the rig demonstration and the rig benchmark.
#pragma once

#include <opencv2/calib3d.hpp>

#include "rigcal/lmtc.h"

namespace rigcal_test {

// The client's configuration of a rig whose target has four boards of cols x rows corners on
// unit squares, one pass per camera.
inline _allConfigureParameters rigConfiguration(McvImage* image0, McvImage* image1,
                                                McvImage* image2, int cols, int rows) {
    _allConfigureParameters config{};
    config.image[0] = image0;
    config.image[1] = image1;
    config.image[2] = image2;
    config.passNum = 1;
    config.cornerCols = cols;
    config.cornerRows = rows;
    config.boardNum = 4;
    config.squareSize = 1.0;
    return config;
}

// Angle in degrees between two rotations given as vectors.
inline double rotationDifferenceDegrees(const cv::Vec3d& a, const cv::Vec3d& b) {
    cv::Matx33d Ra, Rb;
    cv::Rodrigues(a, Ra);
    cv::Rodrigues(b, Rb);
    cv::Vec3d d;
    cv::Rodrigues(cv::Mat(Ra * Rb.t()), d);
    return cv::norm(d) * 180 / CV_PI;
}

}  // namespace rigcal_test
