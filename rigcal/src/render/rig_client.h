// A calibration client's side of the rendered rig: its configuration, its sequence of calls
// through librigcal's exported functions, and the angle between two rotations to compare what
// it recovers with the truth. Shared by the rig demonstration, the rig benchmark and the stereo
// tests. The sequence calls the engine, which each program links after this library (the rig
// test links an optimised copy of it).
#pragma once

#include <opencv2/calib3d.hpp>

#include <functional>

#include "rigcal/lmtc.h"

namespace rigcal_render {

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

// What the client's sequence gave.
struct RigCalibration {
    int results[4] = {-1, -1, -1, -1};  // the three cameras, then the rig (-1: not run)
    double intrinsic[3][5] = {};        // per camera, as the cameras' calibrations left them
    double distortion[3][5] = {};
    double pair[2][RIGCAL_STEREO_PARAMS] = {};  // LMTC_getParams, when the rig calibrated

    // The first result that is not 0, or 0 when every step succeeded.
    int firstFailure() const;
};

// The client's sequence on the images of `config`: the calibration of each camera, then, when
// all three succeeded, of the rig and its two parameter arrays. `inspect`, when given, sees the
// record after the cameras' calibrations and before the rig's.
RigCalibration calibrateRig(const _allConfigureParameters& config,
                            const std::function<void(_tagParameters*)>& inspect = {});

}  // namespace rigcal_render
